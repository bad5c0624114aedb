#include "Identities.h"

#include "Database.h"
#include "DescriptionsBelow.h"
#include "KeyRule.h"

namespace bw {

bool isPathKey(const QString& key)
{
    return key.startsWith(QLatin1Char('/'));
}

namespace {

// ?1 names the description, by its record or its key as the statement says; ?2 to ?9 the identity.
void bindAndStep(Statement& s, const FileIdentity& identity)
{
    if (identity.volume.isEmpty())
        s.bindNull(2);
    else
        s.bind(2, QString::fromLatin1(identity.volume));
    s.bind(3, qint64(identity.device));
    s.bindBlob(4, identity.mountPoint.isNull() ? QByteArrayView("") : QByteArrayView(identity.mountPoint));
    s.bind(5, qint64(identity.inode));
    if (identity.handle.isEmpty())
        s.bindNull(6);
    else
        s.bindBlob(6, identity.handle);
    s.bind(7, identity.size).bind(8, identity.modifiedNs).bind(9, qint64(identity.folder));
    s.step();
}

#define BW_IDENTITY_INSERT                                                                                             \
    "INSERT OR REPLACE INTO Identities (\"Record\", \"Volume\", \"Device\", \"Mount Point\", \"Inode\", \"Handle\", "  \
    "\"Size\", \"Modified\", \"Folder\") SELECT rowid, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9 FROM Descriptions WHERE "

} // namespace

void recordIdentity(Database& db, qint64 record, const FileIdentity& identity)
{
    Statement& s = db.cached(BW_IDENTITY_INSERT "rowid = ?1");
    StatementReset reset(s);
    s.bind(1, record);
    bindAndStep(s, identity);
}

void recordIdentity(Database& db, const QString& key, const FileIdentity& identity)
{
    Statement& s = db.cached(BW_IDENTITY_INSERT BW_KEY_OF("\"File Name\"") " = " BW_KEY_OF("?1"));
    StatementReset reset(s);
    s.bind(1, key);
    bindAndStep(s, identity);
}

void forgetIdentity(Database& db, qint64 record)
{
    Statement& s = db.cached(R"(DELETE FROM Identities WHERE "Record" = ?1)");
    StatementReset reset(s);
    s.bind(1, record);
    s.step();
}

std::optional<FileIdentity> storedIdentity(Database& db, const QString& key)
{
    Statement& s = db.cached(R"(SELECT i."Volume", i."Device", i."Mount Point", i."Inode", i."Handle", i."Size",
        i."Modified", i."Folder" FROM Descriptions d JOIN Identities i ON i."Record" = d.rowid
        WHERE )" BW_KEY_OF("d.\"File Name\"") " = " BW_KEY_OF("?1"));
    StatementReset reset(s);
    s.bind(1, key);
    return s.step() ? identityFromColumns(s, 0) : std::nullopt;
}

std::vector<QByteArray> recordedMountPoints(Database& db, const QByteArray& volume)
{
    Statement& s = db.cached(R"(SELECT DISTINCT "Mount Point" FROM Identities WHERE "Volume" = ?1)");
    StatementReset reset(s);
    s.bind(1, QString::fromLatin1(volume));
    std::vector<QByteArray> points;
    while (s.step())
        points.push_back(s.blob(0));
    return points;
}

std::vector<std::pair<QByteArray, QByteArray>> recordedVolumeMountPoints(Database& db)
{
    Statement& s = db.cached(R"(SELECT DISTINCT "Volume", "Mount Point" FROM Identities WHERE "Volume" IS NOT NULL)");
    StatementReset reset(s);
    std::vector<std::pair<QByteArray, QByteArray>> points;
    while (s.step())
        points.emplace_back(s.text(0).toLatin1(), s.blob(1));
    return points;
}

void moveVolumeMountPoint(Database& db, const QByteArray& volume, const QByteArray& from, const QByteArray& to)
{
    Statement& s = db.cached(R"(UPDATE Identities SET "Mount Point" = ?3 WHERE "Volume" = ?1 AND "Mount Point" = ?2)");
    StatementReset reset(s);
    s.bind(1, QString::fromLatin1(volume)).bindBlob(2, from).bindBlob(3, to);
    s.step();
}

void moveMountPointOfKeysBelow(Database& db, const QByteArray& from, const QByteArray& to, const QString& folder)
{
    const KeyRange inside = keysInside(folder);
    Statement& s = db.cached(R"(UPDATE Identities SET "Mount Point" = ?2 WHERE "Mount Point" = ?1 AND "Record" IN
        (SELECT rowid FROM Descriptions WHERE )" BW_KEY_OF("\"File Name\"") " = ?3 OR " BW_KEYS_INSIDE("?4", "?5") ")");
    StatementReset reset(s);
    s.bindBlob(1, from).bindBlob(2, to).bind(3, folder).bind(4, inside.from).bind(5, inside.to);
    s.step();
}

std::optional<FileIdentity> identityFromColumns(const Statement& s, int first)
{
    if (s.isNull(first + 1))
        return std::nullopt;
    FileIdentity id;
    id.volume = s.isNull(first) ? QByteArray() : s.text(first).toLatin1();
    id.device = quint64(s.int64(first + 1));
    id.mountPoint = s.blob(first + 2);
    id.inode = quint64(s.int64(first + 3));
    id.handle = s.isNull(first + 4) ? QByteArray() : s.blob(first + 4);
    id.size = s.int64(first + 5);
    id.modifiedNs = s.int64(first + 6);
    id.folder = s.int64(first + 7) != 0;
    return id;
}

} // namespace bw
