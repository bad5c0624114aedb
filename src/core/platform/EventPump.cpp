#include "EventPump.h"

#include "MonotonicClock.h"

namespace bw {

int EventPump::pumpEvents()
{
    MonotonicClock& clock = MonotonicClock::current();
    if (!m_pumped || clock.nanoseconds() - m_lastPump >= Interval) {
        m_pumped = true;
        m_windows = pumpNow();
        // From the end of the pump: a handler that ran long (a dialog opened in the middle of a
        // walk) still leaves the work its full slice before the next pump.
        m_lastPump = clock.nanoseconds();
    }
    return m_windows;
}

} // namespace bw
