#pragma once

#include <QStyledItemDelegate>

#include <vector>

namespace bw {

// Paints a ListView's cells, each column cut where its text is best cut: a path in the middle, so
// that where two paths differ (their ends) stays in sight; other texts at their end.
class ListDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ListDelegate(QObject* parent = nullptr);
    void setElideMode(int column, Qt::TextElideMode mode);
    Qt::TextElideMode elideMode(int column) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    std::vector<Qt::TextElideMode> m_modes;
};

} // namespace bw
