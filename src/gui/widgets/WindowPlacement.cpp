#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace bw {

void placeWindow(QWidget* window, const QWidget* origin)
{
    const QScreen* screen = origin ? origin->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Until the window manager has framed the window, its frame is guessed from the origin's.
    QSize frame = window->frameGeometry().size() - window->size();
    if (frame.isEmpty() && origin)
        frame = origin->frameGeometry().size() - origin->size();
    frame = frame.expandedTo(QSize(0, 0));
    const QSize room = area.size() - frame;
    if (window->minimumSize() != window->maximumSize()) {
        const QSize fitted = window->size().boundedTo(room).expandedTo(window->minimumSize());
        if (fitted != window->size())
            window->resize(fitted);
    }
    QRect outer(QPoint(0, 0), window->size() + frame);
    outer.moveCenter(origin ? origin->frameGeometry().center() : area.center());
    // Kept inside the area: the close button and the right-hand side stay on the screen.
    outer.moveLeft(std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width())));
    outer.moveTop(std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height())));
    window->move(outer.topLeft());
}

} // namespace bw
