#pragma once

class QWidget;

namespace bw {

// Where a window opens: within the available area of the screen of `origin` (the window of ours
// that the user opened it from; the primary screen when there is none), made smaller where it
// would not fit and it may be resized, and centred on `origin`, or on the screen, as far as the
// area allows. Its frame counts as far as it is known. Call it before showing the window.
void placeWindow(QWidget* window, const QWidget* origin = nullptr);

} // namespace bw
