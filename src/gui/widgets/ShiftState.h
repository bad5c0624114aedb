#pragma once

#include <Qt>

namespace bw {

// The classic shift state of mouse and key events: 1 Shift, 2 Ctrl, 4 Alt, added.
inline int shiftStateOf(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0)
        | (modifiers & Qt::AltModifier ? 4 : 0);
}

} // namespace bw
