#include "WallClock.h"

#include <ctime>

namespace bw {

namespace {

class RealTimeClock final : public WallClock {
public:
    std::int64_t utcNanoseconds() override
    {
        timespec ts;
        ::clock_gettime(CLOCK_REALTIME, &ts);
        return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }
};

} // namespace

template <> WallClock& Seam<WallClock>::fallback()
{
    static RealTimeClock clock;
    return clock;
}

} // namespace bw
