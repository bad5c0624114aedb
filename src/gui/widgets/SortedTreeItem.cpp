#include "SortedTreeItem.h"

#include <QCollator>
#include <QTreeWidget>

namespace bw {

QVariant SortedTreeItem::data(int column, int role) const
{
    if (role == Qt::ToolTipRole && column >= 0 && column < 16 && (m_textIsToolTip & (1u << column)))
        return QTreeWidgetItem::data(column, Qt::DisplayRole);
    return QTreeWidgetItem::data(column, role);
}

bool SortedTreeItem::operator<(const QTreeWidgetItem& other) const
{
    const QTreeWidget* tree = treeWidget();
    const int column = tree ? tree->sortColumn() : 0;
    const QVariant mine = data(column, SortValueRole);
    const QVariant theirs = other.data(column, SortValueRole);
    if (mine.isValid() != theirs.isValid())
        return mine.isValid();
    if (mine.isValid())
        return mine.toLongLong() < theirs.toLongLong();
    static thread_local const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(text(column), other.text(column)) < 0;
}

} // namespace bw
