#include "DateText.h"

#include "DateFormat.h"
#include "Utf8.h"

#include <QRegularExpression>

#include <memory>

namespace bw {

namespace {

// Drops the time-zone fields from a Qt time format, keeping quoted literals as they are.
QString withoutTimeZone(const QString& format)
{
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.simplified();
}

QString withSeconds(QString format)
{
    if (format.contains(QLatin1String("ss")) || format.contains(QLatin1Char('s')))
        return format;
    qsizetype m = format.indexOf(QLatin1String("mm"));
    if (m >= 0)
        format.insert(m + 2, QLatin1String(":ss"));
    return format;
}

QString withoutSeconds(QString format)
{
    static const QRegularExpression seconds(QStringLiteral("[:.]?ss?(\\.z+)?"));
    return format.remove(seconds);
}

// The forms of one locale, worked out and compiled once: a fill or an import asks for them
// 100,000 times in a row.
struct Forms {
    explicit Forms(const QLocale& l)
        : locale(l)
        , date(shortDate(l))
        , time(withSeconds(withoutTimeZone(l.timeFormat(QLocale::LongFormat))))
        , dateOnly(date, l)
        , dateAndTime(date + QLatin1Char(' ') + time, l)
        , dateAndShortTime(date + QLatin1Char(' ') + withoutSeconds(time), l)
    {
    }
    static QString shortDate(const QLocale& l)
    {
        static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
        QString format = l.dateFormat(QLocale::ShortFormat);
        return format.replace(twoDigitYear, QStringLiteral("yyyy"));
    }

    QLocale locale;
    QString date;
    QString time;
    DateFormat dateOnly;
    DateFormat dateAndTime;
    DateFormat dateAndShortTime;
};

const Forms& formsOf(const QLocale& locale)
{
    thread_local std::unique_ptr<Forms> last;
    if (!last || last->locale != locale)
        last = std::make_unique<Forms>(locale);
    return *last;
}

// The texts as QLocale writes them, for what the compiled forms do not cover.
QString dateAndTimeByLocale(const Forms& forms, QDate date, QTime time, const QLocale& locale)
{
    return locale.toString(date, forms.date) + QLatin1Char(' ') + locale.toString(time, forms.time);
}

void appendGeneralByLocale(QString& out, const Forms& forms, QDate date, QTime time, const QLocale& locale)
{
    out += time != QTime(0, 0) ? dateAndTimeByLocale(forms, date, time, locale) : locale.toString(date, forms.date);
}

void appendDateAndTime(QString& out, const Forms& forms, QDate date, QTime time, const QLocale& locale)
{
    if (!forms.dateAndTime.append(out, date, time))
        out += dateAndTimeByLocale(forms, date, time, locale);
}

QString dateAndTimeText(const Forms& forms, QDate date, QTime time, const QLocale& locale)
{
    QString text;
    appendDateAndTime(text, forms, date, time, locale);
    return text;
}

// The date in `dateFormat`, a blank, then the time in one of `timeFormats`, each read apart: as a
// QDateTime they would be a local time, which a daylight-saving gap moves (by an hour, from Qt 6.7
// on), while the text means the wall-clock time it names. The date form may hold blanks itself, so
// every blank is tried as the one between them.
std::optional<DateAndTime> readDateThenTime(
    const QString& text, const QString& dateFormat, std::initializer_list<QString> timeFormats, const QLocale& locale)
{
    for (qsizetype blank = text.indexOf(QLatin1Char(' ')); blank > 0;
         blank = text.indexOf(QLatin1Char(' '), blank + 1)) {
        const QDate date = locale.toDate(text.left(blank), dateFormat);
        if (!date.isValid())
            continue;
        for (const QString& timeFormat : timeFormats) {
            const QTime time = locale.toTime(text.mid(blank + 1), timeFormat);
            if (time.isValid())
                return DateAndTime{date, time};
        }
    }
    return std::nullopt;
}

} // namespace

QString shortDateFormat(const QLocale& locale)
{
    return formsOf(locale).date;
}

QString timeFormat(const QLocale& locale)
{
    return formsOf(locale).time;
}

QString dateTimeText(const QDateTime& t, const QLocale& locale)
{
    return dateAndTimeText(formsOf(locale), t.date(), t.time(), locale);
}

void appendDateTimeText(QString& out, const DateFields& f, const QLocale& locale)
{
    const Forms& forms = formsOf(locale);
    if (!forms.dateAndTime.append(out, f))
        out += dateAndTimeByLocale(forms, QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second), locale);
}

void appendDateTimeText(QByteArray& utf8, const DateFields& f, const QLocale& locale)
{
    const Forms& forms = formsOf(locale);
    if (!forms.dateAndTime.append(utf8, f))
        utf8::append(
            utf8, dateAndTimeByLocale(forms, QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second), locale));
}

QString generalDateText(const QDateTime& t, const QLocale& locale)
{
    return generalDateText(t.date(), t.time(), locale);
}

QString generalDateText(QDate date, QTime time, const QLocale& locale)
{
    QString text;
    appendGeneralDateText(text, date, time, locale);
    return text;
}

void appendGeneralDateText(QString& out, QDate date, QTime time, const QLocale& locale)
{
    if (date.isValid() && time.isValid())
        appendGeneralDateText(
            out, DateFields{date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()}, locale);
    else
        appendGeneralByLocale(out, formsOf(locale), date, time, locale);
}

void appendGeneralDateText(QString& out, const DateFields& fields, const QLocale& locale)
{
    const Forms& forms = formsOf(locale);
    const bool midnight = fields.hour == 0 && fields.minute == 0 && fields.second == 0;
    if (!(midnight ? forms.dateOnly : forms.dateAndTime).append(out, fields))
        appendGeneralByLocale(out, forms, QDate(fields.year, fields.month, fields.day),
            QTime(fields.hour, fields.minute, fields.second), locale);
}

std::optional<DateAndTime> parseDateText(const QString& input, const QLocale& locale)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const Forms& forms = formsOf(locale);
    // The texts we write ourselves are read directly, field by field.
    QDate d;
    QTime tm;
    if (forms.dateAndTime.read(text, d, tm) || forms.dateAndShortTime.read(text, d, tm))
        return DateAndTime{d, tm};
    if (forms.dateOnly.read(text, d, tm))
        return DateAndTime{d, QTime(0, 0)};
    const QString& date = forms.date;
    const QString& time = forms.time;
    if (std::optional<DateAndTime> read = readDateThenTime(text, date, {time, withoutSeconds(time)}, locale))
        return read;
    d = locale.toDate(text, date);
    if (!d.isValid()) {
        d = locale.toDate(text, locale.dateFormat(QLocale::ShortFormat));
        if (d.isValid() && d.year() < 1930)
            d = d.addYears(100);
    }
    if (d.isValid())
        return DateAndTime{d, QTime(0, 0)};
    // blurb in a terminal, a cron job or a container runs under the C locale, whose dates
    // ("5 Mar 2024 15:04:05") name the month in English and so read the same anywhere.
    if (locale.language() != QLocale::C) {
        if (std::optional<DateAndTime> c = parseDateText(text, QLocale::c()))
            return c;
    }
    return parseIsoDateText(text);
}

std::optional<DateAndTime> parseIsoDateText(const QString& input)
{
    // ISO 8601 without an offset is a wall-clock time too: read its parts, not a local instant.
    const QString iso = input.trimmed().replace(QLatin1Char(' '), QLatin1Char('T'));
    const qsizetype t = iso.indexOf(QLatin1Char('T'));
    const QDate isoDate = QDate::fromString(t < 0 ? iso : iso.left(t), Qt::ISODate);
    const QTime isoTime = t < 0 ? QTime(0, 0) : QTime::fromString(iso.mid(t + 1), Qt::ISODate);
    if (isoDate.isValid() && isoTime.isValid())
        return DateAndTime{isoDate, isoTime};
    const QDateTime zoned = QDateTime::fromString(iso, Qt::ISODate);
    if (zoned.isValid()) {
        const QDateTime local = zoned.toLocalTime();
        return DateAndTime{local.date(), local.time()};
    }
    return std::nullopt;
}

DateOrder dateOrderOf(const QLocale& locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    const qsizetype day = format.indexOf(QLatin1Char('d'));
    const qsizetype month = format.indexOf(QLatin1Char('M'));
    const qsizetype year = format.indexOf(QLatin1Char('y'));
    if (year >= 0 && year < day && year < month)
        return DateOrder::YearMonthDay;
    return month >= 0 && month < day ? DateOrder::MonthDayYear : DateOrder::DayMonthYear;
}

QString dateOrderName(DateOrder order)
{
    switch (order) {
    case DateOrder::DayMonthYear:
        return QStringLiteral("day/month/year");
    case DateOrder::MonthDayYear:
        return QStringLiteral("month/day/year");
    case DateOrder::YearMonthDay:
        break;
    }
    return QStringLiteral("year/month/day");
}

std::optional<DateAndTime> parseDateTextInOrder(const QString& input, DateOrder order)
{
    if (std::optional<DateAndTime> iso = parseIsoDateText(input))
        return iso;
    // The date's three numbers with one separator, then the time: 9:05, 09:05:30, 9.05 PM.
    static const QRegularExpression numeric(
        QStringLiteral("^(\\d{1,4})([./-])(\\d{1,2})\\2(\\d{1,4})\\.?"
                       "(?:[ T,]+(\\d{1,2})[:.](\\d{2})(?:[:.](\\d{2}))?(?:\\s*([AaPp])\\.?[Mm]\\.?)?)?$"));
    const QRegularExpressionMatch m = numeric.match(input.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QStringView first = m.capturedView(1), second = m.capturedView(3), third = m.capturedView(4);
    QStringView dayText, monthText, yearText;
    switch (order) {
    case DateOrder::DayMonthYear:
        dayText = first, monthText = second, yearText = third;
        break;
    case DateOrder::MonthDayYear:
        monthText = first, dayText = second, yearText = third;
        break;
    case DateOrder::YearMonthDay:
        yearText = first, monthText = second, dayText = third;
        break;
    }
    if (dayText.size() > 2 || (yearText.size() != 2 && yearText.size() != 4))
        return std::nullopt;
    int year = yearText.toInt();
    if (yearText.size() == 2)
        year += year < 30 ? 2000 : 1900;
    const QDate date(year, monthText.toInt(), dayText.toInt());
    if (!date.isValid())
        return std::nullopt;
    if (!m.hasCaptured(5))
        return DateAndTime{date, QTime(0, 0)};
    int hour = m.capturedView(5).toInt();
    if (m.hasCaptured(8)) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        const bool pm = m.capturedView(8).compare(QLatin1String("p"), Qt::CaseInsensitive) == 0;
        hour = hour % 12 + (pm ? 12 : 0);
    }
    const QTime time(hour, m.capturedView(6).toInt(), m.hasCaptured(7) ? m.capturedView(7).toInt() : 0);
    if (!time.isValid())
        return std::nullopt;
    return DateAndTime{date, time};
}

} // namespace bw
