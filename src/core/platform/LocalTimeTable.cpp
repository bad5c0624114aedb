#include "LocalTimeTable.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

namespace bw {

namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - (a % b < 0 ? 1 : 0);
}

// The calendar fields of a count of seconds from 1970-01-01 00:00:00 (proleptic Gregorian).
DateFields civilFields(std::int64_t seconds)
{
    const std::int64_t days = floorDiv(seconds, 86400);
    const std::int64_t inDay = seconds - days * 86400;
    // Days to year, month and day by eras of 400 years, each starting on 1 March.
    const std::int64_t z = days + 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    DateFields f;
    f.day = int(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    f.month = int(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    f.year = int(yearOfEra + era * 400 + (f.month <= 2 ? 1 : 0));
    f.hour = int(inDay / 3600);
    f.minute = int(inDay / 60 % 60);
    f.second = int(inDay % 60);
    return f;
}

// The C library's offset at `t`; false when it has none, or when its local time is not `t` moved
// by that offset.
bool libraryOffset(std::time_t t, long& offset)
{
    struct tm local;
    if (!::localtime_r(&t, &local))
        return false;
    offset = local.tm_gmtoff;
    const DateFields f = civilFields(std::int64_t(t) + offset);
    return f.year == local.tm_year + 1900 && f.month == local.tm_mon + 1 && f.day == local.tm_mday
        && f.hour == local.tm_hour && f.minute == local.tm_min && f.second == local.tm_sec;
}

} // namespace

LocalTimeTable LocalTimeTable::ofCurrentZone(std::time_t from, std::time_t to)
{
    // Where to look at the library's offset: every other week, and on both sides of every change
    // that Qt reads from the same zone file. Between two looks that differ, the change is found
    // by halving. Qt's changes are hints, no more: they save the halving, and make sure that no
    // two changes within two weeks slip through between two looks.
    constexpr std::time_t fortnight = 14 * 86400;
    std::vector<std::time_t> looks;
    looks.reserve(size_t((to - from) / fortnight) + 1024);
    for (std::time_t t = from; t < to; t += fortnight)
        looks.push_back(t);
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // Asked a decade at a time, each time from just after the last change answered: over a span
    // that begins before the last change the zone file lists, Qt 6.4 answers the listed changes
    // only, not those of the zone's rule after them (for Europe/Berlin, none after 2037), although
    // it knows them when asked from there on.
    constexpr std::time_t decade = 3652 * std::time_t(86400);
    for (std::time_t start = from; zone.isValid() && start < to;) {
        const std::time_t end = std::min(to, start + decade);
        const QTimeZone::OffsetDataList changes
            = zone.transitions(QDateTime::fromSecsSinceEpoch(start, QTimeZone::utc()),
                QDateTime::fromSecsSinceEpoch(end, QTimeZone::utc()));
        std::time_t next = end;
        for (const QTimeZone::OffsetData& change : changes) {
            const std::time_t at = std::time_t(change.atUtc.toSecsSinceEpoch());
            if (at > from && at < to) {
                looks.push_back(at - 1);
                looks.push_back(at);
            }
            if (at >= start)
                next = std::min(end, at + 1);
        }
        start = std::max(next, start + 1);
    }
    looks.push_back(to - 1);
    std::sort(looks.begin(), looks.end());
    looks.erase(std::unique(looks.begin(), looks.end()), looks.end());

    LocalTimeTable table;
    long offset = 0;
    if (from >= to || !libraryOffset(from, offset))
        return table;
    std::vector<std::time_t> starts{from};
    std::vector<long> offsets{offset};
    std::time_t last = from; // the last look, at `offset`
    for (std::time_t look : looks) {
        long now = 0;
        if (!libraryOffset(look, now))
            return table;
        while (now != offset) {
            // The first second after `last` whose offset differs, in (last, look].
            std::time_t low = last, high = look;
            long highOffset = now;
            while (high - low > 1) {
                const std::time_t middle = low + (high - low) / 2;
                long middleOffset = 0;
                if (!libraryOffset(middle, middleOffset))
                    return table;
                if (middleOffset == offset) {
                    low = middle;
                } else {
                    high = middle;
                    highOffset = middleOffset;
                }
            }
            starts.push_back(high);
            offsets.push_back(highOffset);
            offset = highOffset;
            last = high;
        }
        last = look;
    }
    table.m_starts = std::move(starts);
    table.m_offsets = std::move(offsets);
    table.m_end = to;
    return table;
}

const LocalTimeTable& LocalTimeTable::ofProcess()
{
    static const LocalTimeTable table = ofCurrentZone(0, std::time_t(1) << 32);
    return table;
}

bool LocalTimeTable::fields(std::time_t t, DateFields& out) const
{
    if (m_starts.empty() || t < m_starts.front() || t >= m_end)
        return false;
    const size_t at = size_t(std::upper_bound(m_starts.begin(), m_starts.end(), t) - m_starts.begin()) - 1;
    out = civilFields(std::int64_t(t) + m_offsets[at]);
    return true;
}

} // namespace bw
