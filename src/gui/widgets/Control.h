#pragma once

#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QLatin1String>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace bw {

// A control of a window, named as the window's design names it, so that tests and assistive
// tools find it by that name. The parent owns it.
template <typename T> T* control(QWidget* parent, const char* name)
{
    T* c = new T(parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

// Places a window, frame included as far as it is known, in the middle of the primary screen,
// within its available area.
inline void centreOnScreen(QWidget* window)
{
    placeWindow(window, nullptr);
}

// Selects the whole text of a box that has just received the focus, so that typing replaces it:
// after the click that gave the focus has placed the cursor, or that click would undo it.
inline void selectAllOnFocus(QLineEdit* box)
{
    QTimer::singleShot(0, box, [box] { box->setSelection(0, int(box->text().size())); });
}

} // namespace bw
