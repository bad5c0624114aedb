#pragma once

#include "Seam.h"

namespace bw {

// The screen-wide hourglass, shown while a long store operation runs.
class WaitCursor : public Seam<WaitCursor> {
public:
    virtual ~WaitCursor() = default;
    virtual void setWaiting(bool waiting) = 0;
};

// The program installs the Qt one; the fallback shows nothing.
template <> WaitCursor& Seam<WaitCursor>::fallback();

// Shows the hourglass while it lives.
class Hourglass {
public:
    Hourglass() { WaitCursor::current().setWaiting(true); }
    ~Hourglass() { WaitCursor::current().setWaiting(false); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

} // namespace bw
