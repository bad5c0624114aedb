#include "StoredDate.h"

#include "AppError.h"
#include "text/DateFormat.h"
#include "text/DateText.h"

#include <optional>

namespace bw {

namespace {

const QString Format = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Reads `count` ASCII digits at `pos`; -1 when any is missing.
int digits(QStringView text, qsizetype pos, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[pos + i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// The stored form read directly, since every row of a fill reads one: 'YYYY-MM-DD HH:MM:SS' or
// 'YYYY-MM-DD'. False for any other text, which the general parser then judges.
bool readStoredFields(QStringView text, QDate& date, QTime& time)
{
    if (text.size() != 19 && text.size() != 10)
        return false;
    if (text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-'))
        return false;
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    if (year < 1000 || month < 0 || day < 0)
        return false;
    date = QDate(year, month, day);
    time = QTime(0, 0);
    if (text.size() == 19) {
        if (text[10] != QLatin1Char(' ') || text[13] != QLatin1Char(':') || text[16] != QLatin1Char(':'))
            return false;
        const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
        if (hour < 0 || minute < 0 || second < 0)
            return false;
        time = QTime(hour, minute, second);
    }
    return date.isValid() && time.isValid();
}

std::optional<QDateTime> readStoredForm(QStringView text)
{
    QDate date;
    QTime time;
    if (!readStoredFields(text, date, time))
        return std::nullopt;
    // A local time that does not exist (a daylight-saving gap) is left to the general parser.
    QDateTime t = text.size() == 19 ? QDateTime(date, time) : date.startOfDay();
    if (!t.isValid() || (text.size() == 19 && t.time() != time))
        return std::nullopt;
    return t;
}

// The stored form, compiled once: every imported record writes one.
const DateFormat& storedForm()
{
    static const DateFormat form(Format, QLocale::c());
    return form;
}

} // namespace

QString toStoredDate(const QDateTime& localTime)
{
    if (!localTime.isValid())
        return localTime.toString(Format);
    return toStoredDate(localTime.date(), localTime.time());
}

QString toStoredDate(QDate d, QTime t)
{
    QString out;
    if (storedForm().append(out, d, t))
        return out;
    return QDateTime(d, t).toString(Format);
}

QString todayAsStoredDate()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1String(" 00:00:00");
}

QString storedDateText(const QVariant& stored, const QLocale& locale)
{
    if (stored.isNull())
        return QString();
    QDate date;
    QTime time;
    if (readStoredFields(stored.toString(), date, time))
        return generalDateText(date, time, locale);
    return generalDateText(fromStoredDate(stored), locale);
}

bool appendStoredDateText(QString& out, QByteArrayView stored, const QLocale& locale)
{
    // The stored form is ASCII: widened as it stands, with no decoding.
    char16_t wide[19];
    if (stored.size() != 19 && stored.size() != 10)
        return false;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (uchar(stored[i]) >= 0x80)
            return false;
        wide[i] = char16_t(uchar(stored[i]));
    }
    QDate date;
    QTime time;
    if (!readStoredFields(QStringView(wide, stored.size()), date, time))
        return false;
    appendGeneralDateText(out, date, time, locale);
    return true;
}

QDateTime fromStoredDate(const QVariant& stored)
{
    if (stored.isNull())
        return {};
    const QString text = stored.toString();
    if (std::optional<QDateTime> direct = readStoredForm(text))
        return *direct;
    QDateTime t = QDateTime::fromString(text, Format);
    if (!t.isValid()) {
        // A date without a time of day means midnight.
        QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            t = d.startOfDay();
    }
    if (!t.isValid())
        throw AppError(ErrorNumber::TypeMismatch, QStringLiteral("\"%1\" is not a date.").arg(text));
    return t;
}

} // namespace bw
