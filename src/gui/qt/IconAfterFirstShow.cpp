#include "IconAfterFirstShow.h"

#include "ProgramIcon.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace bw {

IconAfterFirstShow::IconAfterFirstShow(QObject* parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

bool IconAfterFirstShow::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_pending || event->type() != QEvent::Expose)
        return false;
    const auto* window = qobject_cast<QWindow*>(watched);
    // The splash (a tool window), popups and tips have no entry in a task bar.
    if (!window || !window->isTopLevel() || (window->type() != Qt::Window && window->type() != Qt::Dialog))
        return false;
    m_pending = false;
    qApp->removeEventFilter(this);
    // Queued, so that the window's first paint, which follows its expose, comes first.
    QTimer::singleShot(0, this, [] { QApplication::setWindowIcon(programIcon()); });
    return false;
}

} // namespace bw
