#pragma once

namespace bw {

// The screen-wide hourglass, shown while a long store operation runs.
class WaitCursor {
public:
    virtual ~WaitCursor() = default;
    virtual void setWaiting(bool waiting) = 0;
};

// The program installs the Qt one; without one, the calls do nothing.
WaitCursor& activeWaitCursor();
void setActiveWaitCursor(WaitCursor* cursor);

// Shows the hourglass while it lives.
class Hourglass {
public:
    Hourglass() { activeWaitCursor().setWaiting(true); }
    ~Hourglass() { activeWaitCursor().setWaiting(false); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

} // namespace bw
