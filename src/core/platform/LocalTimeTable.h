#pragma once

#include "text/DateFormat.h"

#include <ctime>
#include <vector>

namespace bw {

// Local time without the C library's lock: glibc's localtime_r takes one process-wide lock on
// every call, and the finder's readers convert a time for every row on several threads at once.
//
// The table holds the zone's offsets from UTC as intervals, read from the C library itself (so
// that it agrees with localtime_r to the second), and is read by any thread without a lock. A zone
// whose local times are not the instant moved by its offset (one that counts leap seconds) gets no
// table: fields() then always answers false.
class LocalTimeTable {
public:
    // The table of the zone the C library has now (TZ as of the last tzset) for [from, to).
    static LocalTimeTable ofCurrentZone(std::time_t from, std::time_t to);
    // The table for the whole process, from 1970 to 2106, built on first use: the zone read at
    // start (see readLocalTimeZoneOnce) is the zone for the life of the program.
    static const LocalTimeTable& ofProcess();

    // The local date and time of `t`; false, setting nothing, outside the table.
    bool fields(std::time_t t, DateFields& out) const;
    // Where the offset changes (the first entry is the start of the table).
    const std::vector<std::time_t>& starts() const { return m_starts; }

private:
    std::vector<std::time_t> m_starts;
    std::vector<long> m_offsets; // seconds east of UTC, from the start of the same index on
    std::time_t m_end = 0;
};

} // namespace bw
