#pragma once

#include "Seam.h"

#include <cstdint>

namespace bw {

// The time of day that the store records for each change: nanoseconds since 1970 in UTC. The
// fallback is CLOCK_REALTIME; tests install a clock that they set themselves (the age of a
// deletion decides when its history is dropped).
class WallClock : public Seam<WallClock> {
public:
    virtual ~WallClock() = default;
    virtual std::int64_t utcNanoseconds() = 0;
};

template <> WallClock& Seam<WallClock>::fallback();

} // namespace bw
