#include "ListHeader.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QTimer>

#include <algorithm>

namespace bw {

ListHeader::ListHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setFocusPolicy(Qt::TabFocus);
}

void ListHeader::setModel(QAbstractItemModel* model)
{
    if (this->model())
        disconnect(this->model(), &QAbstractItemModel::headerDataChanged, this, nullptr);
    QHeaderView::setModel(model);
    if (model)
        connect(model, &QAbstractItemModel::headerDataChanged, this,
            [this](Qt::Orientation orientation, int first, int last) {
                if (orientation == Qt::Horizontal)
                    tellChanged(first, last);
            });
}

QString ListHeader::sortDescription(int section, bool sortedByIt, Qt::SortOrder order)
{
    QString text;
    if (sortedByIt)
        text = order == Qt::AscendingOrder ? QStringLiteral("Sorted ascending. ")
                                           : QStringLiteral("Sorted descending. ");
    if (section >= 0 && section < 9)
        text += QStringLiteral("Ctrl+%1 sorts by this column.").arg(section + 1);
    return text;
}

void ListHeader::setCurrentSection(int logicalIndex)
{
    if (logicalIndex < 0 || logicalIndex >= count() || logicalIndex == m_current)
        return;
    const int old = m_current;
    m_current = logicalIndex;
    if (old >= 0)
        updateSection(old);
    updateSection(m_current);
    if (hasFocus())
        tellCurrentFocused();
}

void ListHeader::activateSection(int logicalIndex)
{
    if (logicalIndex >= 0 && logicalIndex < count() && sectionsClickable())
        emit sectionClicked(logicalIndex);
}

int ListHeader::shownSectionFrom(int visual, int step) const
{
    for (int v = visual; v >= 0 && v < count(); v += step)
        if (!isSectionHidden(logicalIndex(v)))
            return logicalIndex(v);
    return -1;
}

void ListHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    if (option->sortIndicator == QStyleOptionHeader::SortDown)
        option->sortIndicator = QStyleOptionHeader::SortUp;
    else if (option->sortIndicator == QStyleOptionHeader::SortUp)
        option->sortIndicator = QStyleOptionHeader::SortDown;
    if (hasFocus() && logicalIndex == m_current)
        option->state |= QStyle::State_HasFocus;
}

void ListHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    QHeaderView::paintSection(painter, rect, logicalIndex);
    if (!hasFocus() || logicalIndex != m_current)
        return;
    // Qt's styles draw no focus on a header section (Fusion's focus frame stays empty there): the
    // section gets a frame in the colour of a selection, as a focused row has.
    painter->save();
    // Qt's section painting leaves an empty clip behind when it found none.
    painter->setClipRect(rect);
    const int width = std::max(1, style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) / 2 + 1);
    painter->setPen(QPen(palette().color(QPalette::Highlight), width));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect.adjusted(width, width, -width - 1, -width - 1));
    painter->restore();
}

void ListHeader::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int visual = visualIndex(m_current);
    const bool reversed = isRightToLeft();
    int to = -1;
    switch (mods == Qt::NoModifier ? event->key() : 0) {
    case Qt::Key_Left:
        to = shownSectionFrom(visual + (reversed ? 1 : -1), reversed ? 1 : -1);
        break;
    case Qt::Key_Right:
        to = shownSectionFrom(visual + (reversed ? -1 : 1), reversed ? -1 : 1);
        break;
    case Qt::Key_Home:
        to = shownSectionFrom(0, 1);
        break;
    case Qt::Key_End:
        to = shownSectionFrom(count() - 1, -1);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        activateSection(m_current);
        return;
    default:
        // Ctrl and a digit sort from the list, and Escape is the window's; the rows' own keys
        // (arrows, letters, Delete) do nothing here rather than act on rows out of sight of the focus.
        if ((mods == Qt::ControlModifier && event->key() >= Qt::Key_1 && event->key() <= Qt::Key_9)
            || event->key() == Qt::Key_Escape)
            event->ignore();
        else
            event->accept();
        return;
    }
    event->accept();
    if (to >= 0)
        setCurrentSection(to);
}

void ListHeader::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (m_current < 0 || m_current >= count() || isSectionHidden(m_current)) {
        const int sorted = isSortIndicatorShown() ? sortIndicatorSection() : -1;
        m_current = sorted >= 0 && sorted < count() && !isSectionHidden(sorted) ? sorted : shownSectionFrom(0, 1);
    }
    if (m_current >= 0)
        updateSection(m_current);
    // Qt tells screen readers that the header as a whole took the focus once this returns; the
    // current section is told after that, so that it is the one read out.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus())
            tellCurrentFocused();
    });
}

void ListHeader::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (m_current >= 0)
        updateSection(m_current);
}

void ListHeader::tellCurrentFocused()
{
    if (m_current < 0 || !QAccessible::isActive())
        return;
    QAccessibleEvent focused(this, QAccessible::Focus);
    focused.setChild(visualIndex(m_current));
    QAccessible::updateAccessibility(&focused);
}

void ListHeader::tellChanged(int first, int last)
{
    if (!QAccessible::isActive())
        return;
    for (int section = std::max(first, 0); section <= last && section < count(); ++section) {
        QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
        changed.setChild(visualIndex(section));
        QAccessible::updateAccessibility(&changed);
    }
}

} // namespace bw
