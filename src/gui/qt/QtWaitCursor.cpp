#include "QtWaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace bw {

void QtWaitCursor::setWaiting(bool waiting)
{
    // Override cursors stack; keep exactly one of ours, however often this is called.
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    if (waiting)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

} // namespace bw
