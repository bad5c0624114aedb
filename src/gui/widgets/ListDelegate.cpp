#include "ListDelegate.h"

#include <QStyle>
#include <QWidget>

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
    if (option->textElideMode != Qt::ElideMiddle)
        return;
    // A path that does not fit keeps its last part, the name, whole where it fits, and loses the
    // middle of its folders: "/home/…/report.txt", not "/home/…port.txt".
    const QStyle* style = option->widget ? option->widget->style() : nullptr;
    const int margin = style ? style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1 : 3;
    option->text = elidedPath(option->text, option->fontMetrics, option->rect.width() - 2 * margin);
}

QString ListDelegate::elidedPath(const QString& text, const QFontMetrics& metrics, int room)
{
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    if (room <= 0 || slash <= 0 || metrics.horizontalAdvance(text) <= room)
        return text;
    const QString name = text.mid(slash);
    const int nameWidth = metrics.horizontalAdvance(name);
    // Where the name alone does not fit, the whole path is cut in its middle by the painter.
    if (nameWidth + metrics.horizontalAdvance(QStringLiteral("/\u2026")) > room)
        return text;
    return metrics.elidedText(text.left(slash), Qt::ElideMiddle, room - nameWidth) + name;
}

} // namespace bw
