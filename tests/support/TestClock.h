#pragma once

#include "platform/EventPump.h"
#include "platform/MonotonicClock.h"

#include <cstdint>

namespace bw::test {

// The monotonic clock while it lives: it reads `now`, which the test moves, after adding `step` at
// every reading. With step EventPump::Interval every pump is a real one, so that what happens
// between two entries of a walk does not depend on time.
class TestClock final : public MonotonicClock {
public:
    static constexpr std::int64_t EveryPump = EventPump::Interval;

    explicit TestClock(std::int64_t step = 0)
        : step(step)
    {
        install(this);
    }
    ~TestClock() override { reset(); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    std::int64_t nanoseconds() override { return now += step; }

    std::int64_t now = 0;
    std::int64_t step;
};

} // namespace bw::test
