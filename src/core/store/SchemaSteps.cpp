#include "SchemaSteps.h"

#include "Copies.h"
#include "Database.h"
#include "Identities.h"
#include "KeyRule.h"
#include "MachineId.h"
#include "Revisions.h"
#include "StickRoot.h"
#include "sync/FolderSync.h"

#include <QByteArray>
#include <QSet>

namespace bw {

namespace {

// Stores already made keep these widths in their schema.
const char* const FirstSchema = R"(
CREATE TABLE Descriptions (
  "File Name"    TEXT NOT NULL COLLATE NOCASE CHECK (length("File Name") BETWEEN 1 AND 4096),
  "Description"  TEXT CHECK (length("Description") <= 65536),
  "Date Created" TEXT
);
CREATE UNIQUE INDEX DescriptionIndex ON Descriptions ("File Name" COLLATE NOCASE);
)";

// Identities as version 2 made it, keys case-blind.
const char* const IdentitiesSchemaOfVersion2 = R"(
CREATE TABLE Identities (
  "File Name"   TEXT NOT NULL PRIMARY KEY COLLATE NOCASE,
  "Volume"      TEXT,
  "Device"      INTEGER NOT NULL,
  "Mount Point" BLOB NOT NULL,
  "Inode"       INTEGER NOT NULL,
  "Handle"      BLOB,
  "Size"        INTEGER NOT NULL,
  "Modified"    INTEGER NOT NULL,
  "Folder"      INTEGER NOT NULL
) WITHOUT ROWID;
)";

// Identities as versions 3 and 4 kept them, by full-path key.
const char* const IdentitiesSchemaOfVersion3 = R"(
CREATE TABLE Identities (
  "File Name"   TEXT NOT NULL PRIMARY KEY COLLATE BINARY,
  "Volume"      TEXT,
  "Device"      INTEGER NOT NULL,
  "Mount Point" BLOB NOT NULL,
  "Inode"       INTEGER NOT NULL,
  "Handle"      BLOB,
  "Size"        INTEGER NOT NULL,
  "Modified"    INTEGER NOT NULL,
  "Folder"      INTEGER NOT NULL
) WITHOUT ROWID;
)";

bool hasTable(Database& db, const char* name)
{
    Statement s(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1");
    s.bind(1, QString::fromLatin1(name));
    s.step();
    return s.int64(0) == 1;
}

// The tables and triggers of the store, read at once: a program's start asks for a dozen of them,
// and each question of its own would take and drop the store's lock.
class SchemaNames {
public:
    explicit SchemaNames(Database& db)
    {
        Statement s(db, "SELECT type, name FROM sqlite_master WHERE type IN ('table', 'trigger')");
        while (s.step())
            m_names.insert(s.text(0) + QLatin1Char(':') + s.text(1));
    }
    bool table(const char* name) const { return m_names.contains(QLatin1String("table:") + QLatin1String(name)); }
    bool trigger(const char* name) const { return m_names.contains(QLatin1String("trigger:") + QLatin1String(name)); }

private:
    QSet<QString> m_names;
};

QByteArray ifNotExists(const char* schema)
{
    return QByteArray(schema)
        .replace("CREATE TABLE ", "CREATE TABLE IF NOT EXISTS ")
        .replace("CREATE INDEX ", "CREATE INDEX IF NOT EXISTS ");
}

void toVersion2(Database& db)
{
    // Identities holds only what can be read again from the files, so a store whose table was
    // dropped (in the sqlite3 shell) simply gets an empty one.
    db.exec("DROP TABLE IF EXISTS Identities");
    db.exec(IdentitiesSchemaOfVersion2);
}

void toVersion3(Database& db)
{
    // Two files whose names differ only in letter case are two files here: full paths become
    // exact keys (KeyRule.h). Every pair of keys that was distinct stays distinct, so the new
    // index cannot fail on a store that the old one held.
    db.exec("DROP INDEX DescriptionIndex");
    db.exec("CREATE UNIQUE INDEX DescriptionIndex ON Descriptions " BW_KEY_OF("\"File Name\""));
    // Identities holds full paths only, which now compare exactly. Its rows are copied: the
    // identity of a missing file cannot be read again.
    db.exec(
        QByteArray(IdentitiesSchemaOfVersion3).replace("CREATE TABLE Identities", "CREATE TABLE IdentitiesOfVersion3"));
    db.exec(R"(INSERT INTO IdentitiesOfVersion3 SELECT "File Name", "Volume", "Device", "Mount Point", "Inode",
        "Handle", "Size", "Modified", "Folder" FROM Identities)");
    db.exec("DROP TABLE Identities");
    db.exec("ALTER TABLE IdentitiesOfVersion3 RENAME TO Identities");

    db.exec(RevisionsSchema);
    // Every description that was there gets its first revision, so that its text before the next
    // change can be brought back. Its time is the only one known, the day it was created (local
    // time, as stored), else 0: older than any change made anywhere since.
    if (db.scalar("SELECT count(*) FROM (SELECT 1 FROM Descriptions LIMIT 1)").toLongLong() == 0)
        return;
    {
        Statement origin(db, R"(INSERT OR IGNORE INTO Origins ("Machine") VALUES (?1))");
        origin.bind(1, machineIdOf(db.path()));
        origin.step();
    }
    Statement first(db, R"(INSERT INTO Revisions
        ("Record", "File Name", "Description", "Deleted", "Changed", "Origin", "Replaces")
        SELECT rowid, "File Name", "Description", 0,
               coalesce(CAST(strftime('%s', "Date Created", 'utc') AS INTEGER) * 1000000000, 0),
               (SELECT "Origin" FROM Origins WHERE "Machine" = ?1), NULL
        FROM Descriptions ORDER BY rowid)");
    first.bind(1, machineIdOf(db.path()));
    first.step();
}

void toVersion4(Database& db)
{
    // Without rows, every copy is taken to hold its description, or nothing: what the mirror of
    // earlier versions left there.
    db.exec(CopiesSchema);
}

bool hasColumn(Database& db, const char* table, const char* column)
{
    Statement s(db, "SELECT count(*) FROM pragma_table_info(?1) WHERE name = ?2");
    s.bind(1, QString::fromLatin1(table)).bind(2, QString::fromLatin1(column));
    s.step();
    return s.int64(0) == 1;
}

void toVersion5(Database& db)
{
    // A first sync of version 4 made SyncLogs, SyncKeys, SyncSent and SyncResolved itself: their
    // rows are what was read and sent, and stay.
    if (hasTable(db, "SyncLogs") && !hasColumn(db, "SyncLogs", "Generation")) {
        db.exec(R"(ALTER TABLE SyncLogs ADD COLUMN "Generation" INTEGER NOT NULL DEFAULT 0)");
        db.exec(R"(ALTER TABLE SyncLogs ADD COLUMN "Reported" INTEGER NOT NULL DEFAULT -1)");
    }
    db.exec(ifNotExists(SyncSchema).constData());
    db.exec(ifNotExists(StickRootSchema).constData());
}

bool hasEverySyncTable(const SchemaNames& names)
{
    return names.table("SyncLogs") && names.table("SyncKeys") && names.table("SyncSent") && names.table("SyncResolved")
        && names.table("SyncReaders") && names.table("SyncUnmapped") && names.table("SyncUnflushed");
}

void toVersion6(Database& db)
{
    // An identity belongs to its description's record, so that a re-key leaves it alone. Rows of
    // keys that no description has any more (deleted in the sqlite3 shell) are not taken along.
    // A table of this shape already (a store whose version was set back by hand) stays.
    if (hasColumn(db, "Identities", "Record")) {
        db.exec(IdentitiesTrigger);
        return;
    }
    db.exec(QByteArray(IdentitiesSchema).replace("CREATE TABLE Identities", "CREATE TABLE IdentitiesOfVersion6"));
    db.exec(R"(INSERT INTO IdentitiesOfVersion6 SELECT d.rowid, i."Volume", i."Device", i."Mount Point", i."Inode",
        i."Handle", i."Size", i."Modified", i."Folder" FROM Identities i JOIN Descriptions d
        ON )" BW_KEY_OF("d.\"File Name\"") R"( = i."File Name")");
    db.exec("DROP TABLE Identities");
    db.exec("ALTER TABLE IdentitiesOfVersion6 RENAME TO Identities");
    db.exec(IdentitiesTrigger);
}

void toVersion7(Database& db)
{
    db.exec(ifNotExists(StickRootSchema).constData());
    recordStickRootOfNewStore(db);
}

void toVersion8(Database& db)
{
    db.exec(ifNotExists(SyncSchema).constData());
}

using Step = void (*)(Database&);
// Step i makes version i + 2 from version i + 1.
const Step Steps[] = {toVersion2, toVersion3, toVersion4, toVersion5, toVersion6, toVersion7, toVersion8};
static_assert(std::size(Steps) + 1 == StoreSchemaVersion);

} // namespace

void createFirstSchema(Database& db)
{
    db.exec(FirstSchema);
}

void upgradeSchema(Database& db, qint64 version)
{
    for (qint64 v = std::max<qint64>(version, 1); v < StoreSchemaVersion; ++v)
        Steps[v - 1](db);
    db.exec(("PRAGMA user_version = " + QByteArray::number(StoreSchemaVersion)).constData());
}

bool hasEveryTable(Database& db)
{
    const SchemaNames names(db);
    return names.table("Identities") && names.trigger("IdentityGoesWithItsDescription") && names.table("Revisions")
        && names.table("Origins") && names.table("Copies") && names.table("MirrorQueue") && hasEverySyncTable(names)
        && names.table("StickRoot");
}

void restoreMissingTables(Database& db)
{
    db.exec(ifNotExists(IdentitiesSchema).constData());
    db.exec(IdentitiesTrigger);
    db.exec(ifNotExists(RevisionsSchema).constData());
    db.exec(ifNotExists(CopiesSchema).constData());
    db.exec(ifNotExists(SyncSchema).constData());
    db.exec(ifNotExists(StickRootSchema).constData());
}

void standInForMissingTables(Database& db)
{
    auto temporary = [](const char* schema) {
        return ifNotExists(schema).replace("CREATE TABLE IF NOT EXISTS ", "CREATE TEMP TABLE IF NOT EXISTS ");
    };
    const SchemaNames names(db);
    if (!names.table("Identities"))
        db.exec(temporary(IdentitiesSchema).constData());
    if (!names.table("Revisions") || !names.table("Origins"))
        db.exec(temporary(RevisionsSchema)
                    .replace("CREATE INDEX IF NOT EXISTS ", "CREATE INDEX IF NOT EXISTS temp.")
                    .constData());
    if (!names.table("Copies") || !names.table("MirrorQueue"))
        db.exec(temporary(CopiesSchema).constData());
    if (!hasEverySyncTable(names))
        db.exec(temporary(SyncSchema).constData());
    if (!names.table("StickRoot"))
        db.exec(temporary(StickRootSchema).constData());
}

} // namespace bw
