#include "SizeAndModifiedText.h"

#include "platform/LocalTimeTable.h"
#include "text/DateText.h"
#include "text/Utf8.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <memory>

namespace bw {

namespace {

constexpr std::int64_t hugeBytes = std::int64_t(1) << 31;

__extension__ typedef unsigned __int128 Wide;

constexpr std::array<Wide, 39> powersOfTen = [] {
    std::array<Wide, 39> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

// What the digits need of a locale, asked of it once per thread and locale.
struct NumberForm {
    explicit NumberForm(const QLocale& l)
        : locale(l)
    {
        QLocale plain = l;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        const QString decimal = plain.decimalPoint();
        // ASCII digits and a point of one character that no digit can be taken for: anything else
        // is left to QLocale.
        if (plain.zeroDigit() == QLatin1String("0") && decimal.size() == 1 && !decimal[0].isSurrogate()
            && !decimal[0].isDigit())
            point = decimal[0].unicode();
    }

    QLocale locale;
    char16_t point = 0; // 0: this locale's sizes are written by QLocale
};

const NumberForm& numberFormOf(const QLocale& locale)
{
    thread_local std::unique_ptr<NumberForm> last;
    if (!last || last->locale != locale)
        last = std::make_unique<NumberForm>(locale);
    return *last;
}

// The digits of a positive single-precision value to seven significant digits, without trailing
// zeros, and the position of the decimal point in them (as in 0.<digits> times 10^point).
// Rounded half up, as QLocale rounds (printf would round half to even: 1234566.5 gives 1234567
// here, 1234566 there). Answers the number of digits.
int sevenDigits(float value, char* digits, int& point)
{
    // value = mantissa * 2^-shift exactly, so value = mantissa * 5^shift / 10^shift: the digits
    // are those of mantissa * 5^shift, with the point shift places from the right.
    int exponent = 0;
    const float fraction = std::frexp(value, &exponent);
    Wide n = static_cast<std::uint32_t>(std::ldexp(fraction, 24));
    const int shift = 24 - exponent; // positive: the values here are below 2^22, and at least 0.001
    for (int i = 0; i < shift; ++i)
        n *= 5;
    int count = 1;
    while (count < int(powersOfTen.size()) && n >= powersOfTen[count])
        ++count;
    point = count - shift;
    std::uint64_t kept = 0;
    if (count > 7) {
        const Wide unit = powersOfTen[count - 7];
        kept = static_cast<std::uint64_t>(n / unit);
        if (2 * (n % unit) >= unit && ++kept == 10'000'000) {
            kept = 1'000'000;
            ++point;
        }
        count = 7;
    } else {
        kept = static_cast<std::uint64_t>(n);
    }
    while (count > 1 && kept % 10 == 0) {
        kept /= 10;
        --count;
    }
    for (int i = count - 1; i >= 0; --i) {
        digits[i] = char('0' + kept % 10);
        kept /= 10;
    }
    return count;
}

// Cuts a number after two decimals; for the huge sizes, trailing zeros (and a bare point) go too.
qsizetype cutDecimals(const char16_t* text, qsizetype size, char16_t point, bool dropZeros)
{
    const char16_t* at = std::find(text, text + size, point);
    if (at == text + size)
        return size;
    size = std::min(size, qsizetype(at - text) + 3);
    if (dropZeros) {
        while (text[size - 1] == u'0')
            --size;
        if (text[size - 1] == point)
            --size;
    }
    return size;
}

} // namespace

QString sizeTextByLocale(std::int64_t bytes, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString point = plain.decimalPoint();
    const bool huge = bytes >= hugeBytes;
    // Below 2 GiB, single precision as the cell always was. Above, single precision would round
    // away whole kilobytes; a double holds the quotient to its third decimal up to 2^53 bytes.
    QString text = huge ? plain.toString(static_cast<double>(bytes) / 1000.0, 'f', 3)
                        : plain.toString(static_cast<double>(static_cast<float>(bytes / 1000.0)), 'g', 7);
    const qsizetype at = text.indexOf(point);
    if (at >= 0 && text.size() - at - point.size() > 2)
        text.truncate(at + point.size() + 2);
    if (huge && at >= 0) {
        const QString zero = plain.zeroDigit();
        while (text.endsWith(zero))
            text.chop(zero.size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text + QLatin1String(" KB");
}

namespace {

// The size text into `text`, where the locale's digits can be written directly; its length, or -1
// where they cannot.
qsizetype writeSizeText(char16_t (&text)[48], std::int64_t bytes, const QLocale& locale)
{
    const char16_t point = numberFormOf(locale).point;
    if (point == 0 || bytes < 0)
        return -1;
    qsizetype size = 0;
    if (bytes >= hugeBytes) {
        // A third decimal of a double is never exactly halfway, so any correct rounding is
        // QLocale's.
        char digits[40];
        const std::to_chars_result end = std::to_chars(
            digits, digits + sizeof digits, static_cast<double>(bytes) / 1000.0, std::chars_format::fixed, 3);
        for (const char* c = digits; c != end.ptr; ++c)
            text[size++] = *c == '.' ? point : char16_t(*c);
        size = cutDecimals(text, size, point, true);
    } else if (bytes == 0) {
        text[size++] = u'0';
    } else {
        char digits[8];
        int at = 0;
        const int count = sevenDigits(static_cast<float>(bytes / 1000.0), digits, at);
        // QLocale's decimal form of seven significant digits: 0.00123, 12.5, 1200.
        if (at <= 0) {
            text[size++] = u'0';
            text[size++] = point;
            for (int i = at; i < 0; ++i)
                text[size++] = u'0';
        }
        for (int i = 0; i < count; ++i) {
            if (i == at && at > 0)
                text[size++] = point;
            text[size++] = char16_t(digits[i]);
        }
        for (int i = count; i < at; ++i)
            text[size++] = u'0';
        size = cutDecimals(text, size, point, false);
    }
    for (char c : {' ', 'K', 'B'})
        text[size++] = char16_t(c);
    return size;
}

} // namespace

QString sizeText(std::int64_t bytes, const QLocale& locale)
{
    char16_t text[48];
    const qsizetype size = writeSizeText(text, bytes, locale);
    if (size < 0)
        return sizeTextByLocale(bytes, locale);
    return QString(reinterpret_cast<const QChar*>(text), size);
}

void appendSizeText(QByteArray& utf8, std::int64_t bytes, const QLocale& locale)
{
    char16_t text[48];
    const qsizetype size = writeSizeText(text, bytes, locale);
    if (size < 0)
        utf8::append(utf8, sizeTextByLocale(bytes, locale));
    else
        utf8::append(utf8, QStringView(text, size));
}

namespace {

// The local date and time of `seconds`; false when even the C library has none.
bool localFields(std::time_t seconds, DateFields& fields)
{
    if (LocalTimeTable::ofProcess().fields(seconds, fields))
        return true;
    // Outside the table, straight from the C library's local time: Qt's conversion sets the time
    // zone up again (tzset) for every call, which costs more than the rest of the cell.
    struct tm local;
    if (!::localtime_r(&seconds, &local))
        return false;
    fields = DateFields{
        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, std::min(local.tm_sec, 59)};
    return true;
}

} // namespace

QString modifiedText(std::time_t seconds, const QLocale& locale)
{
    QString text;
    DateFields fields;
    if (!localFields(seconds, fields))
        return dateTimeText(QDateTime::fromSecsSinceEpoch(seconds), locale);
    appendDateTimeText(text, fields, locale);
    return text;
}

void appendModifiedText(QByteArray& utf8, std::time_t seconds, const QLocale& locale)
{
    DateFields fields;
    if (!localFields(seconds, fields))
        utf8::append(utf8, dateTimeText(QDateTime::fromSecsSinceEpoch(seconds), locale));
    else
        appendDateTimeText(utf8, fields, locale);
}

} // namespace bw
