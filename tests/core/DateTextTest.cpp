#include "text/DateText.h"

#include <gtest/gtest.h>

using namespace bw;

namespace {
const QLocale US(QLocale::English, QLocale::UnitedStates);
const QLocale DE(QLocale::German, QLocale::Germany);
const QDateTime Afternoon(QDate(2000, 1, 17), QTime(15, 4, 5));
const QDateTime Midnight(QDate(2000, 1, 17), QTime(0, 0));
} // namespace

TEST(DateText, Formats)
{
    struct Case {
        const char* name;
        QString text;
        QString expected;
    } cases[] = {
        {"en_US general", generalDateText(Afternoon, US), "1/17/2000 3:04:05 PM"},
        {"en_US midnight drops the time", generalDateText(Midnight, US), "1/17/2000"},
        {"en_US date and time keeps midnight", dateTimeText(Midnight, US), "1/17/2000 12:00:00 AM"},
        {"de_DE general", generalDateText(Afternoon, DE), "17.01.2000 15:04:05"},
        {"one second past midnight", generalDateText(Midnight.addSecs(1), US), "1/17/2000 12:00:01 AM"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected) << c.name;
}

TEST(DateText, ReadsBack)
{
    struct Case {
        const char* text;
        QLocale locale;
        QDateTime expected;
    } cases[] = {
        {"1/17/2000 3:04:05 PM", US, Afternoon},
        {"1/17/2000 3:04 PM", US, QDateTime(QDate(2000, 1, 17), QTime(15, 4))},
        {"1/17/2000", US, Midnight},
        {"1/17/00", US, Midnight},
        {"1/17/99", US, QDateTime(QDate(1999, 1, 17), QTime(0, 0))},
        {"17.01.2000 15:04:05", DE, Afternoon},
        {"2000-01-17T15:04:05", US, Afternoon},
        {"2000-01-17 15:04:05", US, Afternoon},
        {"2000-01-17", US, Midnight},
    };
    for (const Case& c : cases) {
        auto t = parseDateText(c.text, c.locale);
        ASSERT_TRUE(t.has_value()) << c.text;
        EXPECT_EQ(*t, c.expected) << c.text;
    }
    for (const char* bad : {"", "yesterday", "13/45/2000", "1/17/2000 25:00:00"})
        EXPECT_FALSE(parseDateText(bad, US).has_value()) << bad;
}
