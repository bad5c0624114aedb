#include "MonotonicClock.h"

#include <ctime>

namespace bw {

namespace {

class CoarseClock final : public MonotonicClock {
public:
    std::int64_t nanoseconds() override { return coarseMonotonicNanoseconds(); }
};

} // namespace

template <> MonotonicClock& Seam<MonotonicClock>::fallback()
{
    static CoarseClock coarse;
    return coarse;
}

std::int64_t coarseMonotonicNanoseconds()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace bw
