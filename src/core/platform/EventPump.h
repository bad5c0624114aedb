#pragma once

#include <cstdint>

namespace bw {

// Lets the window thread's pending events run in the middle of long work (the finder's walk),
// and tells how many of the program's windows are open, so that the work can end when none is.
//
// A real pump costs more than the walk spends on a directory entry, and one per entry would also
// repaint once per row. So pumpEvents() does the real work at most every 10 ms and otherwise
// returns the count it last saw. It reads a cheap clock on every call rather than counting calls,
// because one entry of a slow network folder can take milliseconds; the clock is
// MonotonicClock::current(). Window thread only.
class EventPump {
public:
    static constexpr std::int64_t Interval = 10'000'000;

    virtual ~EventPump() = default;

    // The number of open windows; pending events have run if 10 ms have passed since they last did.
    int pumpEvents();

protected:
    // Runs every pending event and returns the number of open windows.
    virtual int pumpNow() = 0;

private:
    std::int64_t m_lastPump = 0;
    int m_windows = 0;
    bool m_pumped = false;
};

} // namespace bw
