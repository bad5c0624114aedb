#include "QtEventPump.h"

#include <QApplication>
#include <QWidget>

namespace bw {

int QtEventPump::pumpNow()
{
    QCoreApplication::processEvents();
    int windows = 0;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w->isVisible() && (type == Qt::Window || type == Qt::Dialog))
            ++windows;
    }
    return windows;
}

} // namespace bw
