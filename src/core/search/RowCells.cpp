#include "RowCells.h"

#include "text/DateText.h"

#include <QDateTime>

#include <algorithm>
#include <ctime>

namespace bw {

QString sizeText(std::int64_t bytes, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString point = plain.decimalPoint();
    const bool huge = bytes >= (std::int64_t(1) << 31);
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

QString modifiedText(std::time_t seconds, const QLocale& locale)
{
    // Straight from the C library's local time: Qt's conversion sets the time zone up again
    // (tzset) for every call, which costs more than the rest of the cell, and the finder's
    // readers make cells on several threads at once.
    struct tm local;
    if (::localtime_r(&seconds, &local)) {
        QString text;
        appendDateTimeText(text,
            DateFields{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                std::min(local.tm_sec, 59)},
            locale);
        return text;
    }
    return dateTimeText(QDateTime::fromSecsSinceEpoch(seconds), locale);
}

} // namespace bw
