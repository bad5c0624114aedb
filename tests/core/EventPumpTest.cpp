#include "platform/EventPump.h"

#include <gtest/gtest.h>

using namespace bw;

namespace {

std::int64_t g_now = 0;
std::int64_t fakeClock()
{
    return g_now;
}

class CountingPump final : public EventPump {
public:
    CountingPump()
        : EventPump(fakeClock)
    {
    }
    int pumps = 0;
    int windows = 1;
    std::int64_t busyFor = 0; // what the pumped events take

protected:
    int pumpNow() override
    {
        ++pumps;
        g_now += busyFor;
        return windows;
    }
};

} // namespace

TEST(EventPump, PumpsAtMostOnceASlice)
{
    constexpr std::int64_t ms = 1'000'000;
    g_now = 5000 * ms;
    CountingPump pump;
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
        g_now = 5000 * ms + s.at * ms;
        pump.windows = s.windows;
        EXPECT_EQ(pump.pumpEvents(), s.expectedWindows) << "at " << s.at << " ms";
        EXPECT_EQ(pump.pumps, s.expectedPumps) << "at " << s.at << " ms";
    }
    // A slice is counted from the end of the last pump, so a long handler leaves the work its slice.
    pump.busyFor = 300 * ms;
    g_now += 20 * ms;
    pump.pumpEvents();
    const int pumps = pump.pumps;
    g_now += 5 * ms;
    pump.pumpEvents();
    EXPECT_EQ(pump.pumps, pumps);
}

TEST(EventPump, TheCoarseClockMovesForward)
{
    const std::int64_t a = EventPump::coarseMonotonicNanoseconds();
    const std::int64_t b = EventPump::coarseMonotonicNanoseconds();
    EXPECT_GT(a, 0);
    EXPECT_GE(b, a);
}
