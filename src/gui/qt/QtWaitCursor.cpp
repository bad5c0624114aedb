#include "QtWaitCursor.h"

#include "qt/Accessibility.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>

namespace bw {

void QtWaitCursor::setWaiting(bool waiting)
{
    // Override cursors stack; keep exactly one of ours, however often this is called.
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    if (waiting) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_window = QApplication::activeWindow();
        setWindowBusy(m_window, true);
    } else {
        QGuiApplication::restoreOverrideCursor();
        setWindowBusy(m_window, false);
        m_window = nullptr;
    }
}

} // namespace bw
