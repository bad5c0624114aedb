#include "StickRoot.h"

#include "Database.h"
#include "platform/MountSource.h"
#include "platform/MountTable.h"

#include <QFile>
#include <QFileInfo>

namespace bw {

std::optional<QByteArray> stickMountOf(const MountTable& mounts, const QString& storePath)
{
    // The mount table names mount points without symbolic links (/media may be one).
    const QFileInfo file(storePath);
    const QString real = file.canonicalFilePath();
    const MountTable::Mount* m = mounts.holding(QFile::encodeName(real.isEmpty() ? file.absoluteFilePath() : real));
    // A mount hidden by another one at the same place holds nothing that is seen.
    if (!m || mounts.at(m->mountPoint) != m || m->mountPoint == "/" || !showsRemovableDrive(*m))
        return std::nullopt;
    return m->mountPoint;
}

std::optional<QByteArray> recordedStickRoot(Database& db)
{
    Statement& s = db.cached(R"(SELECT "Mount Point" FROM StickRoot WHERE "Only" = 1)");
    StatementReset reset(s);
    if (!s.step())
        return std::nullopt;
    return s.blob(0);
}

void recordStickRoot(Database& db, const QByteArray& mountPoint)
{
    Statement& s = db.cached(R"(INSERT OR REPLACE INTO StickRoot ("Only", "Mount Point") VALUES (1, ?1))");
    StatementReset reset(s);
    s.bindBlob(1, mountPoint);
    s.step();
}

void recordStickRootOfNewStore(Database& db)
{
    // The store's own path says where it is: a temporary name beside the store while it is made.
    if (const std::shared_ptr<const MountTable> mounts = MountSource::current().table()) {
        if (const std::optional<QByteArray> point = stickMountOf(*mounts, db.path()))
            recordStickRoot(db, *point);
    }
}

} // namespace bw
