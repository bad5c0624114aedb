#include "EventPump.h"

#include <ctime>

namespace bw {

EventPump::EventPump(Clock clock)
    : m_clock(clock)
    , m_lastPump(0)
{
}

int EventPump::pumpEvents()
{
    if (!m_pumped || m_clock() - m_lastPump >= Interval) {
        m_pumped = true;
        m_windows = pumpNow();
        // From the end of the pump: a handler that ran long (a dialog opened in the middle of a
        // walk) still leaves the work its full slice before the next pump.
        m_lastPump = m_clock();
    }
    return m_windows;
}

std::int64_t EventPump::coarseMonotonicNanoseconds()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace bw
