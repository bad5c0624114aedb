#include "StoredDate.h"

#include "AppError.h"

namespace bw {

namespace {
const QString Format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

QString toStoredDate(const QDateTime& localTime)
{
    return localTime.toString(Format);
}

QString todayAsStoredDate()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1String(" 00:00:00");
}

QDateTime fromStoredDate(const QVariant& stored)
{
    if (stored.isNull())
        return {};
    const QString text = stored.toString();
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
