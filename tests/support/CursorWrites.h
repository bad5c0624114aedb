#pragma once

#include "platform/WallClock.h"

#include <QString>

#include <cstdint>

namespace bw::test {

// Writes through the store's open cursor (rsDescriptions), as the windows do, so that a test
// exercises the one write path with its revisions, copies and announcements.
void storeThroughCursor(const QString& key, const QString& text, const QString& dateCreated = "2024-03-01 00:00:00");
void rekeyThroughCursor(const QString& from, const QString& to);
void deleteThroughCursor(const QString& key);

// The time of day, as the test sets it, for as long as it lives.
class SetClock final : public WallClock {
public:
    SetClock() { install(this); }
    ~SetClock() override { reset(); }
    SetClock(const SetClock&) = delete;
    SetClock& operator=(const SetClock&) = delete;
    std::int64_t utcNanoseconds() override { return now; }
    std::int64_t now = 1'700'000'000LL * 1'000'000'000;
};

} // namespace bw::test
