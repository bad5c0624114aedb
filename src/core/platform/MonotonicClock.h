#pragma once

#include "Seam.h"

#include <cstdint>

namespace bw {

// The clock that paces the event pump: nanoseconds of a clock that never goes back. The fallback
// is CLOCK_MONOTONIC_COARSE, which costs a few nanoseconds a reading; tests install a clock that
// they move themselves.
class MonotonicClock : public Seam<MonotonicClock> {
public:
    virtual ~MonotonicClock() = default;
    virtual std::int64_t nanoseconds() = 0;
};

template <> MonotonicClock& Seam<MonotonicClock>::fallback();

// CLOCK_MONOTONIC_COARSE in nanoseconds, whatever clock is installed.
std::int64_t coarseMonotonicNanoseconds();

} // namespace bw
