#pragma once

#include <QFontMetrics>
#include <QStyledItemDelegate>

#include <vector>

namespace bw {

// Paints a list's cells, each column cut where its text is best cut: a path (ElideMiddle) in the
// middle of its folders, its name kept whole where it fits, so that where two paths differ stays in
// sight; other texts at their end.
class ListDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ListDelegate(QObject* parent = nullptr);
    void setElideMode(int column, Qt::TextElideMode mode);
    Qt::TextElideMode elideMode(int column) const;
    // A path cut to `room` pixels: its folders lose their middle, its name stays whole where it
    // fits; otherwise the path as it is, which the painter then cuts in its middle.
    static QString elidedPath(const QString& text, const QFontMetrics& metrics, int room);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    std::vector<Qt::TextElideMode> m_modes;
};

} // namespace bw
