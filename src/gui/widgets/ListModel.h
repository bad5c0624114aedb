#pragma once

#include "ListRow.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QStringList>

#include <vector>

namespace bw {

class ListView;

// The rows of one ListView, private to this folder: its only client is the view, which owns it,
// and whose sort state (sorted, key, order) it follows. Rows are addressed from 0 here.
class ListModel final : public QAbstractTableModel {
public:
    explicit ListModel(ListView* view);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The in-place editor's commit: the view decides, after the editor has gone, whether the row
    // takes the text. Until then the row keeps showing its old text.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    void addColumn(const QString& header, Qt::Alignment alignment);

    const ListRow& row(qsizetype r) const { return m_rows[size_t(r)]; }
    ListRow& row(qsizetype r) { return m_rows[size_t(r)]; }
    // Changes one cell; a sorted list moves the row to its place when the cell is the sort key.
    void setCell(qsizetype r, int column, const QString& text);

    // Adds one row, at its place when sorted, else at the end; returns its place.
    qsizetype add(ListRow&& row);
    // Appends the rows, announced to the view once; a sorted list merges them in.
    void addRows(std::vector<ListRow>&& rows);
    void clear();
    void removeRun(qsizetype first, qsizetype last);
    // Removes the rows at these places, sorted and unique.
    void removeAll(const std::vector<qsizetype>& places);
    // Sorts by the view's key and order; stable.
    void sortAll();
    // The first row whose text is the same key as this one (caseBlindKey), or -1.
    qsizetype findItem(const QString& text) const;

private:
    bool less(const ListRow& a, const ListRow& b) const;
    bool less(qsizetype a, qsizetype b) const { return less(m_rows[size_t(a)], m_rows[size_t(b)]); }
    void mergeFrom(qsizetype first);
    void moveIntoPlace(qsizetype r);
    void reorder(const std::vector<qsizetype>& order);

    ListView* m_view;
    std::vector<ListRow> m_rows;
    QStringList m_headers;
    std::vector<Qt::Alignment> m_alignments;
    QCollator m_collator;
};

} // namespace bw
