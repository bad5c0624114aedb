/*
 * Turns a revision into the cell texts that the history lists show, from its arguments alone.
 */
#include "RevisionText.h"

#include "text/DateText.h"

#include <QDateTime>
#include <QTimeZone>

namespace bw {

QString revisionTimeText(const Revision& revision)
{
    // Without this test a zero time would show as a date in 1970.
    if (revision.changedNs == 0)
        return QStringLiteral("Unknown");
    return dateTimeText(QDateTime::fromMSecsSinceEpoch(revision.changedNs / 1'000'000, QTimeZone::utc()).toLocalTime());
}

QString revisionOriginText(const Revision& revision, const QString& thisMachine)
{
    if (revision.origin == thisMachine)
        return QStringLiteral("This computer");
    return revision.origin.left(8);
}

QString revisionChangeText(const Revision& revision, const Revision* older)
{
    if (revision.deleted)
        return QStringLiteral("Deleted");
    // After a deletion the description starts anew, so it counts as added.
    if (!older || older->deleted)
        return QStringLiteral("Added");
    return older->key != revision.key ? QStringLiteral("Renamed from %1").arg(older->key) : QStringLiteral("Changed");
}

} // namespace bw
