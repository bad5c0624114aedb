#pragma once

#include <QTreeWidgetItem>

namespace bw {

// A row of a QTreeWidget that sorts as the other lists do (SortAs): by a number the row keeps in
// SortValueRole for a column that has one (a time, a size, a rank), those with one first when
// ascending; otherwise by the cell's text, letter case ignored, in the user's locale. Sorting a
// tree moves each row with the rows under it.
class SortedTreeItem final : public QTreeWidgetItem {
public:
    static constexpr int SortValueRole = Qt::UserRole + 40;

    using QTreeWidgetItem::QTreeWidgetItem;

    // The number this column sorts by.
    void setSortValue(int column, qint64 value) { setData(column, SortValueRole, value); }
    // This column's tooltip is its whole text, without a copy kept for it: a list of many
    // thousand rows holds one value less a cell.
    void showTextAsToolTip(int column)
    {
        if (column >= 0 && column < 16)
            m_textIsToolTip = quint16(m_textIsToolTip | (1u << column));
    }
    QVariant data(int column, int role) const override;
    bool operator<(const QTreeWidgetItem& other) const override;

private:
    quint16 m_textIsToolTip = 0;
};

} // namespace bw
