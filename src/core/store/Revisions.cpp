#include "Revisions.h"

#include "Database.h"
#include "MachineId.h"
#include "platform/WallClock.h"
#include "settings/Settings.h"

#include <memory>

#include <sqlite3.h>

namespace bw {

namespace {

#define BW_REVISION_COLUMNS                                                                                            \
    "SELECT r.\"Revision\", r.\"Record\", r.\"File Name\", r.\"Description\", r.\"Deleted\", r.\"Changed\", "          \
    "o.\"Machine\", r.\"Replaces\", r.\"Date Created\" FROM Revisions r LEFT JOIN Origins o ON o.\"Origin\" = "        \
    "r.\"Origin\" "

Revision revisionFromRow(const Statement& s)
{
    Revision r;
    r.number = s.int64(0);
    r.record = s.int64(1);
    r.key = s.text(2);
    r.text = s.value(3);
    r.deleted = s.int64(4) != 0;
    r.changedNs = s.int64(5);
    r.origin = s.text(6);
    if (!s.isNull(7))
        r.replaces = s.int64(7);
    r.dateCreated = s.value(8);
    return r;
}

std::vector<Revision> revisionsOf(Statement& s)
{
    std::vector<Revision> out;
    while (s.step())
        out.push_back(revisionFromRow(s));
    return out;
}

// The time of change and origin that the revisions appended now carry (CarriedChange).
struct Carried {
    qint64 changedNs;
    QString origin;
};
std::optional<Carried> g_carried;

// What the transaction now open has done to the history, and has to trim before it commits. It
// lives as long as the action queued to run before that commit: a transaction (or a savepoint)
// that rolls back drops it with the action.
struct Pending {
    Database* db = nullptr;
    std::vector<qint64> grown; // records that had revisions before this transaction's
    bool done = false;
    QString machine; // this machine's id, read once a transaction
    std::optional<qint64> nextRecord; // the next record number free, once one was taken
    std::optional<bool> anyDeletion; // whether the store holds a deletion, once asked
    std::optional<qint64> origin; // this machine's row in Origins, once found there
    // New records whose first revision is still to be written: consecutive record numbers, added
    // one after another with nothing else appended between them (NewRecords).
    struct NewRecords {
        qint64 first;
        qint64 last;
        qint64 changedNs;
        qint64 origin;
    };
    std::optional<NewRecords> newRecords;
};
std::weak_ptr<Pending> g_pending;

void trimHistory(Database& db, const std::vector<qint64>& grown);
void writeNewRecords(Database& db, Pending& pending);

Pending& pendingOf(Database& db)
{
    std::shared_ptr<Pending> pending = g_pending.lock();
    if (!pending || pending->done || pending->db != &db) {
        pending = std::make_shared<Pending>();
        pending->db = &db;
        g_pending = pending;
        db.beforeCommit([&db, pending] {
            writeNewRecords(db, *pending);
            pending->done = true;
            trimHistory(db, pending->grown);
        });
    }
    return *pending;
}

// The first revisions of the new records, in one statement: each is its record's key and text
// as stored, since nothing has written those records since they were added. A record that a
// savepoint took back is not there to copy.
void writeNewRecords(Database& db, Pending& pending)
{
    if (!pending.newRecords)
        return;
    const Pending::NewRecords run = *pending.newRecords;
    pending.newRecords.reset();
    Statement& add = db.cached(R"(INSERT INTO Revisions
        ("Record", "Changed", "Origin", "Replaces", "File Name", "Description", "Deleted")
        SELECT rowid, ?3, ?4, NULL, "File Name", "Description", 0 FROM Descriptions
        WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid)");
    StatementReset reset(add);
    add.bind(1, run.first).bind(2, run.last).bind(3, run.changedNs).bind(4, run.origin);
    add.step();
}

qint64 originNumber(Database& db, Pending& pending)
{
    // A row found stays for the transaction: Origins only grows.
    if (pending.origin)
        return *pending.origin;
    if (pending.machine.isEmpty())
        pending.machine = machineIdOf(db.path());
    const QString& machine = g_carried && !g_carried->origin.isEmpty() ? g_carried->origin : pending.machine;
    Statement& find = db.cached(R"(SELECT "Origin" FROM Origins WHERE "Machine" = ?1)");
    {
        StatementReset reset(find);
        find.bind(1, machine);
        if (find.step())
            return *(pending.origin = find.int64(0));
    }
    Statement& add = db.cached(R"(INSERT INTO Origins ("Machine") VALUES (?1))");
    StatementReset reset(add);
    add.bind(1, machine);
    add.step();
    return *(pending.origin = sqlite3_last_insert_rowid(db.handle()));
}

void trimHistory(Database& db, const std::vector<qint64>& grown)
{
    const qint64 kept = revisionsKept();
    Statement& trim = db.cached(R"(DELETE FROM Revisions WHERE "Record" = ?1 AND "Revision" <=
        (SELECT "Revision" FROM Revisions WHERE "Record" = ?1 ORDER BY "Revision" DESC LIMIT 1 OFFSET ?2))");
    for (const qint64 record : grown) {
        StatementReset reset(trim);
        trim.bind(1, record).bind(2, kept);
        trim.step();
    }
    // A deletion older than the days kept, and still the latest revision of its record, ends the
    // history of that description.
    const qint64 cutoff = WallClock::current().utcNanoseconds() - qint64(deletedDaysKept()) * 86400 * 1'000'000'000;
    std::vector<qint64> expired;
    {
        Statement& old = db.cached(R"(SELECT r."Record" FROM Revisions r
            WHERE r."Deleted" = 1 AND r."Changed" < ?1
              AND r."Revision" = (SELECT max("Revision") FROM Revisions WHERE "Record" = r."Record")
              AND NOT EXISTS (SELECT 1 FROM Descriptions WHERE rowid = r."Record"))");
        StatementReset reset(old);
        old.bind(1, cutoff);
        while (old.step())
            expired.push_back(old.int64(0));
    }
    Statement& drop = db.cached(R"(DELETE FROM Revisions WHERE "Record" = ?1)");
    for (const qint64 record : expired) {
        StatementReset reset(drop);
        drop.bind(1, record);
        drop.step();
    }
}

} // namespace

void appendRevision(Database& db, qint64 record, const QString& key, const QVariant& text, bool deleted,
    const QVariant& dateCreated, bool newRecord)
{
    Pending& pending = pendingOf(db);
    // An import adds thousands of records in a row: their first revisions wait, as a range of
    // record numbers, for one statement (writeNewRecords) instead of one each. They are written
    // before anything else reads or appends a revision, or writes a description that is not new
    // (completeRevisions), so the history and its order are those of one statement a write. The
    // records that one transaction adds in a row share the time of the first: they become
    // visible together. A carried time is each record's own, so those go one by one.
    if (newRecord && !deleted && !g_carried) {
        auto& run = pending.newRecords;
        if (run && record == run->last + 1) {
            run->last = record;
            return;
        }
        writeNewRecords(db, pending);
        run = Pending::NewRecords{
            record, record, qint64(WallClock::current().utcNanoseconds()), originNumber(db, pending)};
        return;
    }
    writeNewRecords(db, pending);
    std::optional<qint64> latest;
    if (!newRecord) {
        Statement& s = db.cached(R"(SELECT "Revision", "File Name", "Description", "Deleted" FROM Revisions
            WHERE "Record" = ?1 ORDER BY "Revision" DESC LIMIT 1)");
        StatementReset reset(s);
        s.bind(1, record);
        if (s.step()) {
            latest = s.int64(0);
            const QVariant before = s.value(2);
            const bool same = !deleted && s.int64(3) == 0 && s.text(1) == key && before.isNull() == text.isNull()
                && before.toString() == text.toString();
            if (same)
                return;
        }
    }
    const qint64 origin = originNumber(db, pending);
    // A key and text just written are copied from their record, which spares converting them
    // again; a deletion's are gone from it.
    Statement& add = deleted ? db.cached(R"(INSERT INTO Revisions
        ("Record", "Changed", "Origin", "Replaces", "File Name", "Description", "Deleted", "Date Created")
        VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, ?7))")
                             : db.cached(R"(INSERT INTO Revisions
        ("Record", "Changed", "Origin", "Replaces", "File Name", "Description", "Deleted")
        SELECT rowid, ?2, ?3, ?4, "File Name", "Description", 0 FROM Descriptions WHERE rowid = ?1)");
    StatementReset reset(add);
    add.bind(1, record)
        .bind(2, g_carried ? g_carried->changedNs : qint64(WallClock::current().utcNanoseconds()))
        .bind(3, origin);
    if (latest)
        add.bind(4, *latest);
    else
        add.bindNull(4);
    if (deleted) {
        add.bind(5, key).bind(6, text).bind(7, dateCreated);
        pending.anyDeletion = true;
    }
    add.step();
    if (latest)
        pending.grown.push_back(record);
}

void completeRevisions(Database& db)
{
    if (std::shared_ptr<Pending> pending = g_pending.lock(); pending && !pending->done && pending->db == &db)
        writeNewRecords(db, *pending);
}

void appendRevisionsOfRekeyed(Database& db)
{
    Pending& pending = pendingOf(db);
    writeNewRecords(db, pending);
    const qint64 origin = originNumber(db, pending);
    // What each record's history holds before its re-key, all read before the first revision is
    // written: a lookup in the history's index between two inserts into it starts again from its
    // root. "Latest" is the record's latest revision, "Same" whether that one already has its key
    // and text as they are now (then nothing is appended, as for any write), "Cut" the newest of
    // the revisions that the one appended pushes beyond the number kept.
    db.exec(R"(CREATE TEMP TABLE IF NOT EXISTS RekeyedHistory (
        "Order" INTEGER PRIMARY KEY, "Latest" INTEGER, "Same" INTEGER NOT NULL, "Cut" INTEGER))");
    db.exec("DELETE FROM temp.RekeyedHistory");
    {
        Statement& read = db.cached(R"(INSERT INTO temp.RekeyedHistory ("Order", "Latest", "Same", "Cut")
            SELECT r."Order", l."Revision",
                   coalesce(l."Deleted" = 0 AND l."File Name" IS d."File Name" AND l."Description" IS d."Description", 0),
                   (SELECT x."Revision" FROM Revisions x WHERE x."Record" = r."Record"
                    ORDER BY x."Revision" DESC LIMIT 1 OFFSET ?1)
            FROM temp.Rekeyed r JOIN Descriptions d ON d.rowid = r."Record"
            LEFT JOIN Revisions l ON l."Revision" =
                (SELECT x."Revision" FROM Revisions x WHERE x."Record" = r."Record" ORDER BY x."Revision" DESC LIMIT 1)
            ORDER BY r."Order")");
        StatementReset reset(read);
        read.bind(1, qint64(revisionsKept()) - 1);
        read.step();
    }
    {
        Statement& add = db.cached(R"(INSERT INTO Revisions
            ("Record", "Changed", "Origin", "Replaces", "File Name", "Description", "Deleted")
            SELECT d.rowid, ?1, ?2, h."Latest", d."File Name", d."Description", 0
            FROM temp.Rekeyed r JOIN temp.RekeyedHistory h ON h."Order" = r."Order"
            JOIN Descriptions d ON d.rowid = r."Record"
            WHERE NOT h."Same"
            ORDER BY r."Order")");
        StatementReset reset(add);
        add.bind(1, g_carried ? g_carried->changedNs : qint64(WallClock::current().utcNanoseconds())).bind(2, origin);
        add.step();
    }
    // Trimmed now rather than before the commit: a later write of the same record in this
    // transaction trims it again then, so the history ends the same.
    db.exec(R"(DELETE FROM Revisions WHERE "Revision" IN (
        SELECT v."Revision" FROM temp.RekeyedHistory h JOIN temp.Rekeyed r ON r."Order" = h."Order"
        JOIN Revisions v ON v."Record" = r."Record" AND v."Revision" <= h."Cut"
        WHERE h."Cut" IS NOT NULL AND NOT h."Same"))");
}

void appendDeletionsOfDeleting(Database& db)
{
    Pending& pending = pendingOf(db);
    writeNewRecords(db, pending);
    const qint64 origin = originNumber(db, pending);
    // Read before the first deletion is written, as for a re-key (appendRevisionsOfRekeyed).
    {
        Statement& read = db.cached(R"(UPDATE temp.Deleting SET
            "Latest" = (SELECT x."Revision" FROM Revisions x WHERE x."Record" = Deleting."Record"
                        ORDER BY x."Revision" DESC LIMIT 1),
            "Cut" = (SELECT x."Revision" FROM Revisions x WHERE x."Record" = Deleting."Record"
                     ORDER BY x."Revision" DESC LIMIT 1 OFFSET ?1))");
        StatementReset reset(read);
        read.bind(1, qint64(revisionsKept()) - 1);
        read.step();
    }
    {
        Statement& add = db.cached(R"(INSERT INTO Revisions
            ("Record", "Changed", "Origin", "Replaces", "File Name", "Description", "Deleted", "Date Created")
            SELECT d.rowid, ?1, ?2, g."Latest", d."File Name", d."Description", 1, d."Date Created"
            FROM temp.Deleting g JOIN Descriptions d ON d.rowid = g."Record"
            ORDER BY g."Order")");
        StatementReset reset(add);
        add.bind(1, g_carried ? g_carried->changedNs : qint64(WallClock::current().utcNanoseconds())).bind(2, origin);
        add.step();
    }
    pending.anyDeletion = true;
    db.exec(R"(DELETE FROM Revisions WHERE "Revision" IN (
        SELECT v."Revision" FROM temp.Deleting g JOIN Revisions v ON v."Record" = g."Record" AND v."Revision" <= g."Cut"
        WHERE g."Cut" IS NOT NULL))");
}

CarriedChange::CarriedChange(qint64 changedNs, const QString& origin)
{
    g_carried = Carried{changedNs, origin};
}

CarriedChange::~CarriedChange()
{
    g_carried.reset();
}

std::optional<qint64> deletedRecordOf(Database& db, const QString& key)
{
    // Asked for every record that a write adds: while the write's transaction sees no deletion
    // in the store, it answers at once.
    if (db.inTransaction()) {
        Pending& pending = pendingOf(db);
        if (!pending.anyDeletion)
            pending.anyDeletion = db.scalar(R"(SELECT EXISTS (SELECT 1 FROM Revisions WHERE "Deleted" = 1))").toBool();
        if (!*pending.anyDeletion)
            return std::nullopt;
    }
    Statement& s = db.cached(R"(SELECT r."Record" FROM Revisions r
        WHERE r."Deleted" = 1 AND )" BW_KEY_OF("r.\"File Name\"") " = " BW_KEY_OF("?1") R"(
          AND r."Revision" = (SELECT max("Revision") FROM Revisions WHERE "Record" = r."Record")
          AND NOT EXISTS (SELECT 1 FROM Descriptions WHERE rowid = r."Record")
        ORDER BY r."Revision" DESC LIMIT 1)");
    StatementReset reset(s);
    s.bind(1, key);
    return s.step() ? std::optional<qint64>(s.int64(0)) : std::nullopt;
}

qint64 nextRecord(Database& db)
{
    // Looked up once a transaction: no other connection writes while it is open.
    Pending& pending = pendingOf(db);
    if (!pending.nextRecord) {
        Statement& s = db.cached(R"(SELECT max(coalesce((SELECT max(rowid) FROM Descriptions), 0),
            coalesce((SELECT max("Record") FROM Revisions), 0)) + 1)");
        StatementReset reset(s);
        s.step();
        pending.nextRecord = s.int64(0);
    }
    return (*pending.nextRecord)++;
}

void returnRecord(Database& db, qint64 record)
{
    Pending& pending = pendingOf(db);
    if (pending.nextRecord && *pending.nextRecord == record + 1)
        --*pending.nextRecord;
}

std::vector<Revision> historyOf(Database& db, const QString& key)
{
    completeRevisions(db);
    std::optional<qint64> record;
    {
        Statement& live
            = db.cached(R"(SELECT rowid FROM Descriptions WHERE )" BW_KEY_OF("\"File Name\"") " = " BW_KEY_OF("?1"));
        StatementReset reset(live);
        live.bind(1, key);
        if (live.step())
            record = live.int64(0);
    }
    if (!record)
        record = deletedRecordOf(db, key);
    if (!record)
        return {};
    Statement& s = db.cached(BW_REVISION_COLUMNS R"(WHERE r."Record" = ?1 ORDER BY r."Revision" DESC)");
    StatementReset reset(s);
    s.bind(1, *record);
    return revisionsOf(s);
}

std::optional<Revision> revisionByNumber(Database& db, qint64 number)
{
    completeRevisions(db);
    Statement& s = db.cached(BW_REVISION_COLUMNS R"(WHERE r."Revision" = ?1)");
    StatementReset reset(s);
    s.bind(1, number);
    return s.step() ? std::optional<Revision>(revisionFromRow(s)) : std::nullopt;
}

std::optional<Revision> latestRevisionOf(Database& db, qint64 record)
{
    completeRevisions(db);
    Statement& s = db.cached(BW_REVISION_COLUMNS R"(WHERE r."Record" = ?1 ORDER BY r."Revision" DESC LIMIT 1)");
    StatementReset reset(s);
    s.bind(1, record);
    return s.step() ? std::optional<Revision>(revisionFromRow(s)) : std::nullopt;
}

std::vector<Revision> recentlyDeleted(Database& db)
{
    completeRevisions(db);
    // A key that names a description again (re-keyed onto it, or written in the sqlite3 shell) is
    // no longer deleted.
    Statement& s = db.cached(BW_REVISION_COLUMNS R"(WHERE r."Deleted" = 1
          AND r."Revision" = (SELECT max("Revision") FROM Revisions WHERE "Record" = r."Record")
          AND NOT EXISTS (SELECT 1 FROM Descriptions d WHERE d.rowid = r."Record")
          AND NOT EXISTS (SELECT 1 FROM Descriptions d
                          WHERE )" BW_KEY_OF("d.\"File Name\"") " = " BW_KEY_OF("r.\"File Name\"") R"()
        ORDER BY r."Changed" DESC, r."Revision" DESC)");
    StatementReset reset(s);
    return revisionsOf(s);
}

} // namespace bw
