#include "search/SizeAndModifiedText.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace bw;

TEST(SizeAndModifiedText, Sizes)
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

// sizeText writes its digits itself; QLocale's own formatting is what they must match, byte for
// byte, in every locale. The locales with other digits or points take QLocale's path.
TEST(SizeAndModifiedText, SizesAreWrittenAsQLocaleWritesThem)
{
    std::vector<std::int64_t> sizes = {0, 1, 2, 4, 5, 9, 10, 499, 500, 501, 999, 1000, 1001, 1005, 1009, 1010, 1499,
        1500, 1999, 9999, 10000, 10005, 99999, 100000, 999999, 1000000, 1000001, 9999999, 10000000, 99999995, 999999999,
        1000000000, 1000000500, 1234566500, 1234567500, 1999999500, 2000000000, 2147483000, 2147483500, 2147483647,
        2147483648, 2147483649, 2147483999, 3221225472, 4294967295, 4294967296, 5000000000, 9999999990, 123456789012345,
        (std::int64_t(1) << 53) - 1, std::int64_t(1) << 53, (std::int64_t(1) << 53) + 1, std::int64_t(1) << 62,
        std::numeric_limits<std::int64_t>::max(), -1};
    // Where single precision lands exactly halfway between two seventh digits (above a million
    // kilobytes, where halves are exact), and just beside it.
    for (std::int64_t k = 1000000; k < 2147483; k += 9973)
        for (std::int64_t d : {499, 500, 501})
            sizes.push_back(k * 1000 + d);
    // Around the values where single precision steps over a power of two or a power of ten.
    for (int p = 0; p < 31; ++p)
        for (std::int64_t d = -3; d <= 3; ++d)
            sizes.push_back((std::int64_t(1) << p) + d);
    for (std::int64_t p = 1; p <= 1000000000000; p *= 10)
        for (std::int64_t d = -3; d <= 3; ++d)
            sizes.push_back(p + d);
    // And sizes of every magnitude, as many at each.
    std::mt19937_64 random(18);
    std::uniform_real_distribution<double> magnitude(0.0, std::log(1e13));
    for (int i = 0; i < 200000; ++i)
        sizes.push_back(std::int64_t(std::exp(magnitude(random))));

    const QLocale locales[]
        = {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
            QLocale(QLocale::French, QLocale::France), QLocale::c(), QLocale(QLocale::Arabic, QLocale::Egypt),
            QLocale(QLocale::Persian, QLocale::Iran), QLocale(QLocale::German, QLocale::Switzerland)};
    for (const QLocale& locale : locales) {
        SCOPED_TRACE(locale.name().toStdString());
        int differences = 0;
        for (std::int64_t bytes : sizes) {
            const QString expected = sizeTextByLocale(bytes, locale);
            const QString text = sizeText(bytes, locale);
            if (text != expected && ++differences <= 10)
                ADD_FAILURE() << bytes << ": " << text.toStdString() << " instead of " << expected.toStdString();
            // The finder's rows append the same text as UTF-8 behind the cells before it.
            QByteArray utf8 = "name";
            appendSizeText(utf8, bytes, locale);
            if (utf8 != "name" + expected.toUtf8() && ++differences <= 10)
                ADD_FAILURE() << bytes << " as UTF-8: " << utf8.toStdString();
        }
        EXPECT_EQ(differences, 0);
    }
}

TEST(SizeAndModifiedText, Times)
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
        // As UTF-8 behind other cells, in forms written directly and by QLocale (other digits).
        for (const QLocale& locale : {us, QLocale::c(), QLocale(QLocale::Arabic, QLocale::Egypt)}) {
            QByteArray utf8 = "name";
            appendModifiedText(utf8, c.local.toSecsSinceEpoch(), locale);
            EXPECT_EQ(utf8, "name" + modifiedText(c.local.toSecsSinceEpoch(), locale).toUtf8())
                << locale.name().toStdString();
        }
    }
}
