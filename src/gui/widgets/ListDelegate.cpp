#include "ListDelegate.h"

namespace bw {

ListDelegate::ListDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void ListDelegate::setElideMode(int column, Qt::TextElideMode mode)
{
    if (column < 0)
        return;
    if (size_t(column) >= m_modes.size())
        m_modes.resize(size_t(column) + 1, Qt::ElideRight);
    m_modes[size_t(column)] = mode;
}

Qt::TextElideMode ListDelegate::elideMode(int column) const
{
    return column >= 0 && size_t(column) < m_modes.size() ? m_modes[size_t(column)] : Qt::ElideRight;
}

void ListDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = elideMode(index.column());
}

} // namespace bw
