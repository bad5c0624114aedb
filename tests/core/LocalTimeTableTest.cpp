#include "platform/LocalTimeTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>
#include <vector>

using namespace bw;

namespace {

// Sets TZ for the C library (and Qt) while it lives, and puts the one before back.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone)
        : m_saved(qgetenv("TZ"))
        , m_wasSet(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_wasSet)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_saved;
    bool m_wasSet;
};

std::string describe(std::time_t t, const DateFields& f)
{
    char text[80];
    std::snprintf(text, sizeof text, "%lld: %04d-%02d-%02d %02d:%02d:%02d", static_cast<long long>(t), f.year, f.month,
        f.day, f.hour, f.minute, f.second);
    return text;
}

} // namespace

// The table stands in for localtime_r in the finder's cells: it must give the very same fields at
// every second, above all on both sides of every change of offset.
TEST(LocalTimeTable, AgreesWithTheCLibrary)
{
    const char* zones[]
        = {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kathmandu", "America/Sao_Paulo",
            "Africa/Casablanca", "Pacific/Apia", "EST5EDT,M3.2.0,M11.1.0", "<+0530>-5:30", "right/Europe/Berlin"};
    const std::time_t from = 0, to = std::time_t(1) << 32;
    for (const char* name : zones) {
        SCOPED_TRACE(name);
        const ZoneScope zone(name);
        const LocalTimeTable table = LocalTimeTable::ofCurrentZone(from, to);

        std::vector<std::time_t> times;
        // Every change the table found, and every change Qt reads from the zone, closely.
        std::vector<std::time_t> changes = table.starts();
        for (const QTimeZone::OffsetData& change :
            QTimeZone::systemTimeZone().transitions(QDateTime::fromSecsSinceEpoch(from, QTimeZone::utc()),
                QDateTime::fromSecsSinceEpoch(to, QTimeZone::utc())))
            changes.push_back(std::time_t(change.atUtc.toSecsSinceEpoch()));
        for (std::time_t change : changes)
            for (std::time_t d = -2; d <= 2; ++d)
                times.push_back(change + d);
        // The ends of the table, and times of every year from 1970 to 2106 and beyond.
        for (std::time_t t : {from - 1, from, from + 1, to - 1, to, to + 1})
            times.push_back(t);
        std::mt19937_64 random(18);
        std::uniform_int_distribution<std::time_t> anyTime(-(std::time_t(1) << 31), std::time_t(1) << 33);
        for (int i = 0; i < 100000; ++i)
            times.push_back(anyTime(random));

        int differences = 0;
        for (std::time_t t : times) {
            DateFields f;
            struct tm local;
            const bool inTable = table.fields(t, f);
            if (t >= from && t < to && std::string(name) != "right/Europe/Berlin") {
                EXPECT_TRUE(inTable) << t;
            }
            if (!inTable || !::localtime_r(&t, &local))
                continue;
            const DateFields expected{
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
            if (describe(t, f) != describe(t, expected) && ++differences <= 10)
                ADD_FAILURE() << describe(t, f) << " instead of " << describe(t, expected);
        }
        EXPECT_EQ(differences, 0);
        // The table is no table without changes where the zone has them.
        if (std::string(name) == "Europe/Berlin") {
            EXPECT_GT(table.starts().size(), 200u);
        }
    }
}

// A zone that counts leap seconds has local times that no offset gives; such a zone gets no table.
TEST(LocalTimeTable, NoTableForAZoneWithLeapSeconds)
{
    // The C library reads a zone it cannot find as UTC, which has no leap seconds.
    const QByteArray zoneFolder = qEnvironmentVariableIsSet("TZDIR") ? qgetenv("TZDIR") : "/usr/share/zoneinfo";
    if (!QFile::exists(QString::fromLocal8Bit(zoneFolder + "/right/UTC")))
        GTEST_SKIP() << "this system has no zone right/UTC (Debian 13 has it in the package tzdata-legacy)";
    const ZoneScope zone("right/UTC");
    DateFields f;
    EXPECT_FALSE(LocalTimeTable::ofCurrentZone(0, std::time_t(1) << 32).fields(1700000000, f));
}
