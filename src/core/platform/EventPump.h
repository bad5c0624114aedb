#pragma once

#include <cstdint>

namespace bw {

// Lets the window thread's pending events run in the middle of long work (the finder's walk),
// and tells how many of the program's windows are open, so that the work can end when none is.
//
// A real pump costs more than the walk spends on a directory entry, and one per entry would also
// repaint once per row. So pumpEvents() does the real work at most every 10 ms and otherwise
// returns the count it last saw. It reads a cheap clock on every call rather than counting calls,
// because one entry of a slow network folder can take milliseconds. Window thread only.
class EventPump {
public:
    // Nanoseconds of a monotonic clock; the default is CLOCK_MONOTONIC_COARSE.
    using Clock = std::int64_t (*)();
    static constexpr std::int64_t Interval = 10'000'000;

    explicit EventPump(Clock clock = coarseMonotonicNanoseconds);
    virtual ~EventPump() = default;

    // The number of open windows; pending events have run if 10 ms have passed since they last did.
    int pumpEvents();

    static std::int64_t coarseMonotonicNanoseconds();

protected:
    // Runs every pending event and returns the number of open windows.
    virtual int pumpNow() = 0;

private:
    Clock m_clock;
    std::int64_t m_lastPump;
    int m_windows = 0;
    bool m_pumped = false;
};

} // namespace bw
