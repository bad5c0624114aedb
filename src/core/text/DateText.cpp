#include "DateText.h"

#include <QRegularExpression>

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

} // namespace

QString shortDateFormat(const QLocale& locale)
{
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    QString format = locale.dateFormat(QLocale::ShortFormat);
    return format.replace(twoDigitYear, QStringLiteral("yyyy"));
}

QString timeFormat(const QLocale& locale)
{
    return withSeconds(withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

QString dateTimeText(const QDateTime& t, const QLocale& locale)
{
    return locale.toString(t.date(), shortDateFormat(locale)) + QLatin1Char(' ')
        + locale.toString(t.time(), timeFormat(locale));
}

QString generalDateText(const QDateTime& t, const QLocale& locale)
{
    if (t.time() == QTime(0, 0))
        return locale.toString(t.date(), shortDateFormat(locale));
    return dateTimeText(t, locale);
}

std::optional<QDateTime> parseDateText(const QString& input, const QLocale& locale)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QString date = shortDateFormat(locale);
    const QString time = timeFormat(locale);
    for (const QString& format : {date + QLatin1Char(' ') + time, date + QLatin1Char(' ') + withoutSeconds(time)}) {
        QDateTime t = locale.toDateTime(text, format);
        if (t.isValid())
            return t;
    }
    QDate d = locale.toDate(text, date);
    if (!d.isValid()) {
        d = locale.toDate(text, locale.dateFormat(QLocale::ShortFormat));
        if (d.isValid() && d.year() < 1930)
            d = d.addYears(100);
    }
    if (d.isValid())
        return d.startOfDay();
    for (const QString& iso : {text, QString(text).replace(QLatin1Char(' '), QLatin1Char('T'))}) {
        QDateTime t = QDateTime::fromString(iso, Qt::ISODate);
        if (t.isValid())
            return t.timeSpec() == Qt::LocalTime ? t : t.toLocalTime();
    }
    return std::nullopt;
}

} // namespace bw
