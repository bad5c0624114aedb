#include "LongWorkWatch.h"

#include "widgets/frmLongWork.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace bw::test {

LongWorkWatch::LongWorkWatch(QWidget* window)
    : m_window(window)
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &LongWorkWatch::turn);
    m_timer.start();
    qApp->installEventFilter(this);
}

LongWorkWatch::~LongWorkWatch()
{
    qApp->removeEventFilter(this);
}

bool LongWorkWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (m_shown && event->type() == QEvent::Paint) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == m_window)
            ++paints;
    }
    return false;
}

void LongWorkWatch::turn()
{
    auto* dialog = m_window->findChild<frmLongWork*>();
    m_shown = dialog && dialog->isVisible();
    if (!m_shown)
        return;
    ++turns;
    title = dialog->windowTitle();
    if (texts.isEmpty() || texts.last() != dialog->lblProgress->text())
        texts << dialog->lblProgress->text();
    hourglass = hourglass
        || (QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
    m_window->update();
    if (whileShown)
        whileShown(*dialog);
}

} // namespace bw::test
