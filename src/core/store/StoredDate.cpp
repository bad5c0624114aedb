#include "StoredDate.h"

#include "AppError.h"
#include "text/DateFormat.h"
#include "text/DateText.h"

#include <optional>

namespace bw {

namespace {

const QString Format = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Reads `count` ASCII digits at `pos`; -1 when any is missing.
template <typename Text> int digits(Text text, qsizetype pos, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const auto c = text[pos + i].unicode();
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The stored form read directly, since every row of a fill reads one: 'YYYY-MM-DD HH:MM:SS' or
// 'YYYY-MM-DD'. False for any other text, which the general parser then judges.
template <typename Text> bool readStoredFields(Text text, DateFields& f)
{
    if (text.size() != 19 && text.size() != 10)
        return false;
    if (text[4].unicode() != '-' || text[7].unicode() != '-')
        return false;
    f.year = digits(text, 0, 4);
    f.month = digits(text, 5, 2);
    f.day = digits(text, 8, 2);
    if (f.year < 1000 || f.month < 0 || f.day < 0)
        return false;
    f.hour = f.minute = f.second = 0;
    if (text.size() == 19) {
        if (text[10].unicode() != ' ' || text[13].unicode() != ':' || text[16].unicode() != ':')
            return false;
        f.hour = digits(text, 11, 2);
        f.minute = digits(text, 14, 2);
        f.second = digits(text, 17, 2);
        if (f.hour < 0 || f.minute < 0 || f.second < 0)
            return false;
    }
    return QDate::isValid(f.year, f.month, f.day) && QTime::isValid(f.hour, f.minute, f.second);
}

bool readStoredFields(QStringView text, QDate& date, QTime& time)
{
    DateFields f;
    if (!readStoredFields(text, f))
        return false;
    date = QDate(f.year, f.month, f.day);
    time = QTime(f.hour, f.minute, f.second);
    return true;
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
    // Apart, not as a QDateTime: a local time that a daylight-saving gap skips would be moved.
    if (d.isValid() && t.isValid())
        return d.toString(u"yyyy-MM-dd") + QLatin1Char(' ') + t.toString(u"HH:mm:ss");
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

bool storedDateFields(QByteArrayView stored, DateFields& fields)
{
    // The stored form is ASCII: read as Latin-1, any other byte fails it.
    return readStoredFields(QLatin1StringView(stored.data(), stored.size()), fields);
}

void appendStoredDateText(QString& out, std::optional<QByteArrayView> stored, const QLocale& locale)
{
    if (!stored)
        return;
    DateFields fields;
    if (storedDateFields(*stored, fields))
        appendGeneralDateText(out, fields, locale);
    else
        out += storedDateText(QString::fromUtf8(*stored), locale);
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
