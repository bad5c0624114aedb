#include "text/DateText.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace bw;

namespace {
// The fields read back, as the local time the cases are written in.
std::optional<QDateTime> readLocal(const QString& text, const QLocale& locale)
{
    const std::optional<DateAndTime> read = parseDateText(text, locale);
    if (!read)
        return std::nullopt;
    return QDateTime(read->date, read->time);
}
} // namespace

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.expected);
    }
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
        SCOPED_TRACE(c.text);
        auto t = readLocal(c.text, c.locale);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(*t, c.expected);
    }
    for (const char* bad : {"", "yesterday", "13/45/2000", "1/17/2000 25:00:00"})
        EXPECT_FALSE(readLocal(bad, US).has_value()) << bad;
}

// The date texts of a fill and an import are written and read by compiled formats rather than by
// QLocale; for every locale they must give exactly what QLocale gives, or leave the text to it.
TEST(DateText, CompiledFormsAgreeWithTheLocale)
{
    const QLocale locales[]
        = {US, DE, QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale(QLocale::French, QLocale::France),
            QLocale(QLocale::Japanese, QLocale::Japan), QLocale(QLocale::Korean, QLocale::SouthKorea),
            QLocale(QLocale::Chinese, QLocale::China), QLocale(QLocale::Arabic, QLocale::Egypt),
            QLocale(QLocale::Hindi, QLocale::India), QLocale(QLocale::Russian, QLocale::Russia),
            QLocale(QLocale::Spanish, QLocale::Mexico), QLocale(QLocale::Dutch, QLocale::Netherlands),
            QLocale(QLocale::Finnish, QLocale::Finland), QLocale(QLocale::Persian, QLocale::Iran),
            QLocale(QLocale::Bulgarian, QLocale::Bulgaria), QLocale::c(), QLocale::system()};
    std::vector<QDateTime> times
        = {Afternoon, Midnight, Midnight.addSecs(1), QDateTime(QDate(1999, 12, 31), QTime(12, 0)),
            QDateTime(QDate(2025, 11, 5), QTime(23, 59, 59)), QDateTime(QDate(2007, 10, 9), QTime(9, 8, 7)),
            QDateTime(QDate(2010, 3, 1), QTime(12, 30, 1)), QDateTime(QDate(1001, 2, 3), QTime(0, 0, 59))};
    // Every month, for the forms that name it (the C locale's "5 Mar 2024").
    for (int month = 1; month <= 12; ++month)
        times.push_back(QDateTime(QDate(2024, month, 28 - month), QTime(month, 2 * month, 3 * month)));
    for (const QLocale& l : locales) {
        const QString date = shortDateFormat(l), time = timeFormat(l);
        for (const QDateTime& t : times) {
            const std::string where = (l.name() + " " + t.toString(Qt::ISODate)).toStdString();
            const QString full = l.toString(t.date(), date) + ' ' + l.toString(t.time(), time);
            EXPECT_EQ(dateTimeText(t, l), full) << where;
            EXPECT_EQ(generalDateText(t, l), t.time() == QTime(0, 0) ? l.toString(t.date(), date) : full) << where;
            const QDateTime read = l.toDateTime(full, date + ' ' + time);
            if (read.isValid()) {
                EXPECT_EQ(readLocal(full, l), read) << where;
            }
            const QDate day = l.toDate(l.toString(t.date(), date), date);
            if (day.isValid()) {
                EXPECT_EQ(readLocal(l.toString(t.date(), date), l), day.startOfDay()) << where;
            }
        }
    }
}

// Under LANG=C.UTF-8 the finder and blurb write every date in the C locale's form, which names the
// month: it is written here too, not by QLocale's interpreter.
TEST(DateText, WritesTheCLocalesFormItself)
{
    const QLocale c = QLocale::c();
    QString text;
    EXPECT_TRUE(DateFormat(shortDateFormat(c) + ' ' + timeFormat(c), c).append(text, DateFields{2024, 3, 5, 15, 4, 5}));
    EXPECT_EQ(text, "5 Mar 2024 15:04:05");
    // Its month names are not read back here: QLocale reads them, more leniently.
    QDate date;
    QTime time;
    EXPECT_FALSE(DateFormat(shortDateFormat(c), c).read(u"5 Mar 2024", date, time));
    EXPECT_EQ(parseDateText("5 mar 2024 15:04:05", c), (DateAndTime{QDate(2024, 3, 5), QTime(15, 4, 5)}));
}

TEST(DateText, ReadsBackWhatOthersWrote)
{
    struct Case {
        const char* text;
        QDateTime expected; // invalid: not a date
    } cases[] = {
        {"01/07/2000 03:04:05 PM", QDateTime(QDate(2000, 1, 7), QTime(15, 4, 5))},
        {"1/7/2000 12:00:00 AM", QDateTime(QDate(2000, 1, 7), QTime(0, 0))},
        {"1/7/2000 12:30 PM", QDateTime(QDate(2000, 1, 7), QTime(12, 30))},
        {"1/7/2000 3:04:05 pm", QDateTime(QDate(2000, 1, 7), QTime(15, 4, 5))},
        {"1/7/2000  3:04:05 PM", QDateTime()},
        {"2/30/2000", QDateTime()},
        {"1/7/2000 13:04:05 PM", QDateTime()},
        {"1/7/20000", QDateTime()},
        {"123/7/2000", QDateTime()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // What QLocale makes of it is the measure; the compiled forms must not change it.
        const QString date = shortDateFormat(US), time = timeFormat(US);
        std::optional<QDateTime> expected;
        for (const QString& format : {date + ' ' + time, date + " h:mm AP", date}) {
            const QDateTime t = format == date ? US.toDate(c.text, date).startOfDay() : US.toDateTime(c.text, format);
            if (t.isValid()) {
                expected = t;
                break;
            }
        }
        const std::optional<QDateTime> read = readLocal(c.text, US);
        EXPECT_EQ(read.has_value(), expected.has_value());
        if (read && expected) {
            EXPECT_EQ(*read, *expected);
        }
        if (c.expected.isValid()) {
            EXPECT_EQ(read.value_or(QDateTime()), c.expected);
        }
    }
}

// A CSV file that blurb exported under the C locale (a cron job, ssh, a container) could not be
// imported in any other: "22 Dec 2026" was no date there.
TEST(DateText, ReadsTheDatesOfTheCLocaleInEveryLocale)
{
    const QLocale c = QLocale::c();
    for (const QLocale& locale : {US, DE}) {
        SCOPED_TRACE(locale.name().toStdString());
        for (const QDateTime& when : {Afternoon, Midnight}) {
            const QString text = generalDateText(when, c);
            EXPECT_EQ(readLocal(text, locale).value_or(QDateTime()), when) << text.toStdString();
        }
    }
}

TEST(DateText, ReadsADateInAGivenOrder)
{
    const DateOrder D = DateOrder::DayMonthYear, M = DateOrder::MonthDayYear, Y = DateOrder::YearMonthDay;
    struct Case {
        const char* text;
        DateOrder order;
        QDateTime expected; // invalid: not a date
    } cases[] = {
        {"25/3/2020", D, QDateTime(QDate(2020, 3, 25), QTime(0, 0))},
        {"05.03.2020 14:30:00", D, QDateTime(QDate(2020, 3, 5), QTime(14, 30))},
        {"5-3-20 9.05", D, QDateTime(QDate(2020, 3, 5), QTime(9, 5))},
        {"5/3/95", D, QDateTime(QDate(1995, 3, 5), QTime(0, 0))},
        {"3/25/2020 3:04:05 PM", M, QDateTime(QDate(2020, 3, 25), QTime(15, 4, 5))},
        {"3/25/2020 12:15 a.m.", M, QDateTime(QDate(2020, 3, 25), QTime(0, 15))},
        {"2020/3/25 23:59:59", Y, QDateTime(QDate(2020, 3, 25), QTime(23, 59, 59))},
        {"2020-03-25 08:00:00", D, QDateTime(QDate(2020, 3, 25), QTime(8, 0))}, // ISO whatever the order
        {"25/3/2020", M, QDateTime()},
        {"31/2/2020", D, QDateTime()},
        {"5/3.2020", D, QDateTime()},
        {"5/3/202", D, QDateTime()},
        {"3/25/2020 13:00 PM", M, QDateTime()},
        {"3/25/2020 24:00", M, QDateTime()},
        {"March 25, 2020", M, QDateTime()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<DateAndTime> read = parseDateTextInOrder(c.text, c.order);
        EXPECT_EQ(read ? QDateTime(read->date, read->time) : QDateTime(), c.expected);
    }
    EXPECT_EQ(dateOrderOf(US), M);
    EXPECT_EQ(dateOrderOf(QLocale(QLocale::German, QLocale::Germany)), D);
    EXPECT_EQ(dateOrderOf(QLocale(QLocale::Japanese, QLocale::Japan)), Y);
}

// A regression: dates were read as local instants, so a stored time that a daylight-saving change
// skips (02:30 on the night the clocks go forward) made its record stop the import, and a date-only
// text on a day whose midnight is skipped came back at 01:00. Dates are wall-clock texts: they must
// read back as written, whatever the time zone.
TEST(DateText, ReadsTimesThatTheLocalZoneSkips)
{
    const QByteArray savedTz = qgetenv("TZ");
    struct Case {
        const char* zone;
        const char* text;
        DateAndTime expected;
    } cases[] = {
        {"Europe/Berlin", "3/28/2021 2:30:00 AM", {QDate(2021, 3, 28), QTime(2, 30)}},
        {"Europe/Berlin", "2021-03-28T02:30:00", {QDate(2021, 3, 28), QTime(2, 30)}},
        // Not as the program writes it, so read by QLocale rather than the compiled form.
        {"Europe/Berlin", "3/28/2021 2:30 am", {QDate(2021, 3, 28), QTime(2, 30)}},
        {"America/Santiago", "9/6/2020", {QDate(2020, 9, 6), QTime(0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " " << c.text);
        qputenv("TZ", c.zone);
        tzset();
        const std::optional<DateAndTime> read = parseDateText(c.text, US);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, c.expected);
    }
    if (savedTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz);
    tzset();
}
