#pragma once

class QObject;
class QWidget;

namespace bw {

// What screen readers see of the program beyond what Qt gives its widgets: each of our windows is
// a frame (a plain widget window reads as a "filler"), busy while it works; a picture that acts as
// a button is a button with a Press action; a window's status line (a label named lblProgress) is
// a status bar, whose changes a screen reader reads out as they come; a list's header is a row of
// column headers, each described by its sort state, with a Press action that sorts by it; a menu
// entry's Press runs it after the screen reader's call has returned. Installed once, before the
// first window is shown; window thread only.
void installAccessibility();

// Tells screen readers that the object's name changed (a window's caption, a status line's text),
// which they read out.
void announceNameChange(QObject* object);

// Marks a window as busy (a search running, the hourglass showing) or no longer, and tells screen
// readers of the change.
void setWindowBusy(QWidget* window, bool busy);

} // namespace bw
