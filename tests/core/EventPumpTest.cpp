#include "platform/EventPump.h"
#include "platform/MonotonicClock.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

using namespace bw;
using bw::test::TestClock;

namespace {

class CountingPump final : public EventPump {
public:
    explicit CountingPump(TestClock& clock)
        : m_clock(clock)
    {
    }
    int pumps = 0;
    int windows = 1;
    std::int64_t busyFor = 0; // what the pumped events take

protected:
    int pumpNow() override
    {
        ++pumps;
        m_clock.now += busyFor;
        return windows;
    }

private:
    TestClock& m_clock;
};

} // namespace

TEST(EventPump, PumpsAtMostOnceASlice)
{
    constexpr std::int64_t ms = 1'000'000;
    TestClock clock;
    clock.now = 5000 * ms;
    CountingPump pump(clock);
    struct Step {
        std::int64_t at; // ms after the start
        int windows; // what a real pump would report
        int expectedPumps; // real pumps so far
        int expectedWindows; // what pumpEvents returns
    } steps[] = {
        {0, 2, 1, 2}, // the first call always pumps
        {0, 1, 1, 2}, // the same instant: the last count
        {9, 1, 1, 2},
        {10, 1, 2, 1}, // a slice has passed
        {15, 0, 2, 1},
        {19, 0, 2, 1},
        {20, 0, 3, 0},
        {500, 3, 4, 3},
    };
    for (const Step& s : steps) {
        clock.now = 5000 * ms + s.at * ms;
        pump.windows = s.windows;
        EXPECT_EQ(pump.pumpEvents(), s.expectedWindows) << "at " << s.at << " ms";
        EXPECT_EQ(pump.pumps, s.expectedPumps) << "at " << s.at << " ms";
    }
    // A slice is counted from the end of the last pump, so a long handler leaves the work its slice.
    pump.busyFor = 300 * ms;
    clock.now += 20 * ms;
    pump.pumpEvents();
    const int pumps = pump.pumps;
    clock.now += 5 * ms;
    pump.pumpEvents();
    EXPECT_EQ(pump.pumps, pumps);
}

TEST(EventPump, TheCoarseClockMovesForward)
{
    const std::int64_t a = MonotonicClock::current().nanoseconds();
    const std::int64_t b = MonotonicClock::current().nanoseconds();
    EXPECT_GT(a, 0);
    EXPECT_GE(b, a);
}
