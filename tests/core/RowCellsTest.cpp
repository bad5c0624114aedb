#include "search/RowCells.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace bw;

TEST(RowCells, Sizes)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    struct Case {
        long long bytes;
        QLocale locale;
        const char* text;
    } cases[] = {
        {0, us, "0 KB"},
        {1, us, "0.00 KB"},
        {1500, us, "1.5 KB"},
        {2048, us, "2.04 KB"}, // cut, not rounded
        {123456, us, "123.45 KB"},
        {1000000, us, "1000 KB"},
        {12345678, us, "12345.68 KB"}, // single precision holds only two decimals here
        {2147483647, us, "2147484 KB"}, // seven digits, no grouping
        {2147483648, us, "2147483.64 KB"}, // from 2 GiB: the exact size
        {3221225472, us, "3221225.47 KB"},
        {5000000000, us, "5000000 KB"},
        {123456789012345, us, "123456789012.34 KB"},
        {1500, de, "1,5 KB"},
        {1234567, de, "1234,56 KB"},
        {3221225472, de, "3221225,47 KB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " in " << c.locale.name().toStdString());
        EXPECT_EQ(sizeText(c.bytes, c.locale), c.text);
    }
}

TEST(RowCells, Times)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    struct Case {
        QDateTime local;
        const char* text;
    } cases[] = {
        {QDateTime(QDate(2000, 1, 17), QTime(15, 4, 5)), "1/17/2000 3:04:05 PM"},
        {QDateTime(QDate(2000, 1, 17), QTime(0, 0)), "1/17/2000 12:00:00 AM"},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), "12/31/2024 11:59:59 PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(modifiedText(c.local.toSecsSinceEpoch(), us), c.text);
    }
}
