#include "DescriptionWrites.h"

#include "AppError.h"
#include "Database.h"
#include "DeletedRecords.h"
#include "Identities.h"
#include "IdentitiesAhead.h"
#include "KeyRule.h"
#include "RekeyedKeys.h"
#include "Revisions.h"
#include "StoredDate.h"

#include <QFile>

#include <cerrno>
#include <sqlite3.h>
#include <unordered_set>

namespace bw {

namespace {

DescriptionCommitted g_listener;
DescriptionWanted g_wanted;

// Whether the listener wants to hear of this write (nullptr: of any write now). An import holds
// an announcement for every record of its batch until the commit, worth it only for a listener
// that will do something with it.
bool listening(const DescriptionChange* change = nullptr)
{
    return g_listener && (!g_wanted || g_wanted(change));
}
DescriptionWriteWatch* g_watch = nullptr;

void watchBefore(Database& db, const QString& key)
{
    if (g_watch)
        g_watch->beforeWrite(db, key);
}

void watchAfter(Database& db, const QString& storedKey, bool absent = false)
{
    if (g_watch)
        g_watch->afterWrite(db, storedKey, absent);
}

[[noreturn]] void rethrow(const AppError& e, const QString& key)
{
    if (e.number == SQLITE_CONSTRAINT_UNIQUE || e.number == SQLITE_CONSTRAINT_PRIMARYKEY)
        throw AppError(ErrorNumber::DuplicateKey,
            QStringLiteral("A description for \"%1\" already exists; two descriptions cannot have the same "
                           "file name.")
                .arg(key));
    if (e.number == SQLITE_CONSTRAINT_CHECK || e.number == SQLITE_CONSTRAINT_NOTNULL)
        throw AppError(e.number,
            QStringLiteral("Cannot store the description of \"%1\": a file name must have 1 to 4,096 characters "
                           "and a description at most 65,536.")
                .arg(key));
    throw e;
}

// SQLite's length() ends at the first NUL, so a text holding one would pass the width checks with
// any amount of text behind it; no file name holds one either. Both texts are refused whole.
void refuseNul(const QVariant& fileName, const QVariant& description = {})
{
    auto holdsNul
        = [](const QVariant& v) { return v.typeId() == QMetaType::QString && v.toString().contains(QChar(0)); };
    const bool inName = holdsNul(fileName);
    if (!inName && !holdsNul(description))
        return;
    QString shown = fileName.toString();
    shown.replace(QChar(0), QLatin1String("\\0"));
    throw AppError(SQLITE_CONSTRAINT_CHECK,
        QStringLiteral("Cannot store the description of \"%1\": its %2 holds a NUL character (code 0), which no file "
                       "name or description may hold.")
            .arg(shown, inName ? QStringLiteral("file name") : QStringLiteral("description")));
}

enum class Absent { KeepIdentity, DropIdentity };

// Set while a single-statement write runs inside a caller's transaction without a savepoint: its
// identity is then written just before that transaction commits.
int g_deferIdentities = 0;

void writeIdentity(Database& db, qint64 record, std::optional<FileIdentity> id)
{
    auto write = [&db, record, id = std::move(id)] {
        if (id)
            recordIdentity(db, record, *id);
        else
            forgetIdentity(db, record);
    };
    if (g_deferIdentities > 0)
        db.beforeCommit(std::move(write));
    else
        write();
}

// The identity rule for the record `record`, just written under `key`; `absent` says what a path
// that does not exist means. The file is looked at now, as the write stands. True when the path
// names nothing now: then the copies of its description have no file to live in either, and the
// one failed look is all that such a write costs outside the store.
bool noteIdentity(Database& db, qint64 record, const QString& key, Absent absent)
{
    if (!isPathKey(key))
        return false;
    std::optional<FileIdentity> id;
    int error = 0;
    if (std::optional<IdentitiesAhead::Look> look = IdentitiesAhead::take(key)) {
        id = std::move(look->identity);
        error = look->error;
    } else {
        id = readFileIdentity(QFile::encodeName(key));
        error = errno;
    }
    if (id) {
        writeIdentity(db, record, std::move(id));
        return false;
    }
    const bool gone = error == ENOENT || error == ENOTDIR;
    if (absent == Absent::DropIdentity)
        writeIdentity(db, record, std::nullopt);
    return gone;
}

// A record re-key from oldKey to newKey: the identity is that of the new path as it is now, and a
// key that names no path has none.
// True when the new path names nothing now (noteIdentity).
bool noteRekeyedIdentity(Database& db, qint64 record, const QString& oldKey, const QString& newKey)
{
    if (isPathKey(newKey))
        return noteIdentity(db, record, newKey, Absent::DropIdentity);
    if (isPathKey(oldKey))
        writeIdentity(db, record, std::nullopt);
    return false;
}

void announce(Database& db, DescriptionChange change)
{
    if (!listening(&change))
        return;
    db.afterCommit([change = std::move(change)] {
        if (g_listener)
            g_listener(change);
    });
}

// Runs `write`, which makes one change to Descriptions, as one unit with its identity. Alone it gets
// a transaction. Inside a caller's transaction (an import's batch) it gets no savepoint, since a
// savepoint a record makes SQLite copy every page the record touches; one statement is atomic by
// itself, and the identity is written just before the caller's transaction commits, so that the
// two still commit or roll back together.
template <typename Write> auto asOneWrite(Database& db, const QString& key, Write&& write)
{
    try {
        if (db.inTransaction()) {
            struct Defer {
                Defer() { ++g_deferIdentities; }
                ~Defer() { --g_deferIdentities; }
            } defer;
            return write();
        }
        Transaction t(db);
        auto result = write();
        t.commit();
        return result;
    } catch (const AppError& e) {
        rethrow(e, key);
    }
}

} // namespace

void setDescriptionCommittedListener(DescriptionCommitted listener, DescriptionWanted wanted)
{
    g_listener = std::move(listener);
    g_wanted = std::move(wanted);
}

void setDescriptionWriteWatch(DescriptionWriteWatch* watch)
{
    g_watch = watch;
}

namespace {

// An addition as the record `record` (a deleted description brought back), or else as the record
// of the key's last deletion, or a new one.
qint64 addAs(Database& db, std::optional<qint64> asRecord, const QString& key, const QVariant& description,
    const QVariant& dateCreated)
{
    refuseNul(key, description);
    return asOneWrite(db, key, [&] {
        // A key deleted before takes back its record, so that its history goes on.
        const std::optional<qint64> revived = asRecord ? asRecord : deletedRecordOf(db, key);
        const qint64 record = revived ? *revived : nextRecord(db);
        Statement& s = db.cached(
            R"(INSERT INTO Descriptions (rowid, "File Name", "Description", "Date Created") VALUES (?1, ?2, ?3, ?4))");
        StatementReset reset(s);
        s.bind(1, record).bind(2, key).bind(3, description).bind(4, dateCreated);
        s.step();
        const qint64 rowid = sqlite3_last_insert_rowid(db.handle());
        appendRevision(db, rowid, key, description, false, {}, !revived);
        const bool absent = noteIdentity(db, rowid, key, Absent::DropIdentity);
        watchAfter(db, key, absent);
        announce(db, {DescriptionChange::Kind::Stored, key, {}, description.toString(), {}, absent});
        return rowid;
    });
}

} // namespace

qint64 addDescription(Database& db, const QString& key, const QVariant& description, const QVariant& dateCreated)
{
    return addAs(db, std::nullopt, key, description, dateCreated);
}

bool changeDescription(Database& db, qint64 rowid, const QString& storedKey, const DescriptionFields& fields)
{
    const QString key = fields.fileName ? fields.fileName->toString() : storedKey;
    refuseNul(key, fields.description.value_or(QVariant()));
    return asOneWrite(db, key, [&] {
        completeRevisions(db);
        // The text before a re-key, for the listener: the old path's comment is taken away only
        // while it still holds that text.
        QString oldText;
        if (key != storedKey && listening()) {
            Statement& before = db.cached(R"(SELECT "Description" FROM Descriptions WHERE rowid = ?1)");
            StatementReset reset(before);
            before.bind(1, rowid);
            if (before.step())
                oldText = before.text(0);
        }
        watchBefore(db, storedKey);
        // Only the given fields are written, so that a field that another copy of the program
        // changed meanwhile is not put back to what this one read.
        Statement& s = db.cached(R"(UPDATE Descriptions SET
            "File Name" = CASE WHEN ?1 THEN ?2 ELSE "File Name" END,
            "Description" = CASE WHEN ?3 THEN ?4 ELSE "Description" END,
            "Date Created" = CASE WHEN ?5 THEN ?6 ELSE "Date Created" END
            WHERE rowid = ?7 RETURNING "File Name", "Description")");
        StatementReset reset(s);
        const std::optional<QVariant>* values[] = {&fields.fileName, &fields.description, &fields.dateCreated};
        for (int c = 0; c < 3; ++c) {
            s.bind(2 * c + 1, qint64(values[c]->has_value()));
            s.bind(2 * c + 2, values[c]->value_or(QVariant()));
        }
        s.bind(7, rowid);
        // RETURNING gives a row exactly when the record was there to change.
        if (!s.step())
            return false;
        const QString stored = s.text(0);
        const QVariant written = s.value(1);
        const QString text = written.toString();
        appendRevision(db, rowid, stored, written, false);
        // A key given again in the same letter case is no re-key.
        if (key != storedKey) {
            watchAfter(db, storedKey);
            const bool absent = noteRekeyedIdentity(db, rowid, storedKey, key);
            watchAfter(db, key, absent);
            announce(db, {DescriptionChange::Kind::Rekeyed, key, storedKey, text, oldText, absent});
        } else {
            const bool absent = noteIdentity(db, rowid, key, Absent::KeepIdentity);
            watchAfter(db, key, absent);
            announce(db, {DescriptionChange::Kind::Stored, key, {}, text, {}, absent});
        }
        return true;
    });
}

QString mergeDescription(Database& db, const QString& key, const QVariant& description, const QVariant& dateCreated,
    bool* added, qint64* rowidOut)
{
    refuseNul(key, description);
    return asOneWrite(db, key, [&] {
        const std::optional<qint64> revived = deletedRecordOf(db, key);
        qint64 rowid = revived ? *revived : nextRecord(db);
        {
            Statement& s = db.cached(
                R"(INSERT INTO Descriptions (rowid, "File Name", "Description", "Date Created") VALUES (?1, ?2, ?3, ?4)
                   ON CONFLICT )" BW_KEY_OF("\"File Name\"") R"( DO NOTHING)");
            StatementReset reset(s);
            s.bind(1, rowid).bind(2, key).bind(3, description).bind(4, dateCreated);
            s.step();
        }
        const bool isNew = sqlite3_changes(db.handle()) > 0;
        QString stored = key;
        if (!isNew) {
            if (!revived)
                returnRecord(db, rowid);
            // A stored key keeps its own letter case. The record may be one this transaction has
            // just added, whose first revision must hold the text it was added with.
            completeRevisions(db);
            // Only a stored description has anything for the watch to note before it changes:
            // an import that adds keys costs the watch nothing before each.
            watchBefore(db, key);
            Statement& u = db.cached(R"(UPDATE Descriptions SET "Description" = ?2, "Date Created" = ?3
                WHERE )" BW_KEY_OF("\"File Name\"") " = " BW_KEY_OF("?1") R"( RETURNING rowid, "File Name")");
            StatementReset reset(u);
            u.bind(1, key).bind(2, description).bind(3, dateCreated);
            if (u.step()) {
                rowid = u.int64(0);
                stored = u.text(1);
            }
        }
        appendRevision(db, rowid, stored, description, false, {}, isNew && !revived);
        if (added)
            *added = isNew;
        if (rowidOut)
            *rowidOut = rowid;
        const bool absent = noteIdentity(db, rowid, stored, isNew ? Absent::DropIdentity : Absent::KeepIdentity);
        watchAfter(db, stored, absent);
        announce(db, {DescriptionChange::Kind::Stored, stored, {}, description.toString(), {}, absent});
        return stored;
    });
}

void deleteDescription(Database& db, qint64 rowid, const QString& storedKey)
{
    asOneWrite(db, storedKey, [&] {
        completeRevisions(db);
        watchBefore(db, storedKey);
        Statement& s = db.cached(
            R"(DELETE FROM Descriptions WHERE rowid = ?1 RETURNING "File Name", "Description", "Date Created")");
        StatementReset reset(s);
        s.bind(1, rowid);
        if (!s.step())
            return false;
        const QVariant went = s.value(1);
        const QString oldText = went.toString();
        appendRevision(db, rowid, s.text(0), went, true, s.value(2));
        watchAfter(db, storedKey);
        // Its identity went with it (the trigger of Identities).
        announce(db, {DescriptionChange::Kind::Deleted, storedKey, {}, {}, oldText});
        return true;
    });
}

namespace {

// How many descriptions a delete of many takes away with each statement: a few statements for
// 200,000, and a stop asked for meanwhile is heeded soon.
constexpr size_t DeletedPerBatch = 10000;
// What such a delete may keep in the page cache until it commits (LargeWrite): the table, its key
// index and the history's pages that 200,000 deletions touch, which would otherwise be written out
// and journaled half way, many of them again and again.
constexpr qint64 LargeDeleteCacheKiB = 64 * 1024;

struct Going {
    QString key; // as stored
};

// Takes away the descriptions that temp.Deleting names, `going` in its order, as the delete of each
// alone would: each told to the watch before and after, its deletion appended to its history, its
// identity gone with it (the trigger of Identities), the listener told.
void deleteBatch(Database& db, const std::vector<Going>& going)
{
    for (const Going& g : going)
        watchBefore(db, g.key);
    std::vector<QString> texts;
    if (listening()) {
        Statement& s = db.cached(R"(SELECT d."Description" FROM temp.Deleting g JOIN Descriptions d
            ON d.rowid = g."Record" ORDER BY g."Order")");
        StatementReset reset(s);
        while (s.step())
            texts.push_back(s.text(0));
    }
    appendDeletionsOfDeleting(db);
    db.exec(R"(DELETE FROM Descriptions WHERE rowid IN (SELECT "Record" FROM temp.Deleting))");
    db.exec("DELETE FROM temp.Deleting");
    for (size_t i = 0; i < going.size(); ++i) {
        watchAfter(db, going[i].key);
        if (i < texts.size())
            announce(db, {DescriptionChange::Kind::Deleted, going[i].key, {}, {}, texts[i]});
    }
}

} // namespace

std::vector<bool> deleteDescriptions(Database& db, const std::vector<QString>& keys, const WriteProgress& progress)
{
    const qsizetype total = qsizetype(keys.size());
    std::vector<bool> deleted(keys.size(), false);
    const LargeWrite roomy(db, keys.size() > DeletedPerBatch ? LargeDeleteCacheKiB : 0);
    Transaction t(db);
    completeRevisions(db);
    db.exec(DeletedRecordsSchema);
    db.exec("DELETE FROM temp.Deleting");
    // A key given twice, or two keys that compare equal, name one description: it goes once.
    std::unordered_set<qint64> taken;
    std::vector<Going> going;
    for (size_t i = 0; i <= keys.size(); ++i) {
        if (progress && !progress(qsizetype(i), total))
            return std::vector<bool>(keys.size(), false);
        if (i == keys.size())
            break;
        qint64 rowid = 0;
        {
            Statement& s = db.cached(R"(SELECT rowid, "File Name" FROM Descriptions WHERE )" BW_KEY_OF(
                "\"File Name\"") " = " BW_KEY_OF("?1"));
            StatementReset reset(s);
            s.bind(1, keys[i]);
            if (!s.step() || !taken.insert(s.int64(0)).second)
                continue;
            rowid = s.int64(0);
            going.push_back({s.text(1)});
        }
        Statement& add = db.cached(R"(INSERT INTO temp.Deleting ("Order", "Record") VALUES (?1, ?2))");
        StatementReset reset(add);
        add.bind(1, qint64(i)).bind(2, rowid);
        add.step();
        deleted[i] = true;
        if (going.size() == DeletedPerBatch) {
            deleteBatch(db, going);
            going.clear();
        }
    }
    if (!going.empty())
        deleteBatch(db, going);
    t.commit();
    return deleted;
}

namespace {

// The two ends of a re-key, as compared; nothing when nothing moves. Refuses a move into itself.
std::optional<std::pair<QString, QString>> rekeyEnds(const QString& oldPath, const QString& newPath)
{
    refuseNul(newPath);
    QString from = oldPath;
    QString to = newPath;
    while (from.size() > 1 && from.endsWith(QLatin1Char('/')))
        from.chop(1);
    while (to.size() > 1 && to.endsWith(QLatin1Char('/')))
        to.chop(1);
    // The root is no file that moves.
    if (from == to || from == QLatin1String("/"))
        return std::nullopt;
    // What rename(2) refuses: the folder's descriptions would have to move below themselves.
    if (to.startsWith(from + QLatin1Char('/')))
        throw AppError(EINVAL, QStringLiteral("Cannot move %1 to %2: a folder cannot move into itself.").arg(from, to));
    return std::pair{from, to};
}

// The keys below a folder lie between "folder/" and "folder0" ('0' follows '/'), so the index
// finds them, by the key rule of every key. Written as one range from the folder's own key, in
// which only its siblings that begin with its name and a character before '/' are passed over,
// the index gives them in key order without a sort.
#define BW_KEYS_OF_FOLDER                                                                                              \
    BW_KEY_OF("\"File Name\"")                                                                                         \
    " >= ?1 AND " BW_KEY_OF("\"File Name\"") " < ?1 || '0' AND (" BW_KEY_OF("\"File Name\"") " = ?1 OR " BW_KEY_OF(    \
        "\"File Name\"") " >= ?1 || '/')"

int rekeyKeyByKey(Database& db, const QString& from, const QString& to, RekeyIdentities identities)
{
    struct Moved {
        qint64 rowid;
        QString oldKey;
        QString newKey;
        QVariant text;
    };
    QString taken = to;
    try {
        Transaction t(db);
        completeRevisions(db);
        std::vector<Moved> moved;
        {
            Statement& s = db.cached(R"(SELECT rowid, "File Name", "Description" FROM Descriptions
                WHERE )" BW_KEYS_OF_FOLDER R"( ORDER BY )" BW_KEY_OF("\"File Name\""));
            StatementReset reset(s);
            s.bind(1, from);
            while (s.step()) {
                const QString key = s.text(1);
                moved.push_back({s.int64(0), key, to + key.mid(from.size()), s.value(2)});
            }
        }
        Statement& u = db.cached(R"(UPDATE Descriptions SET "File Name" = ?1 WHERE rowid = ?2)");
        for (const Moved& m : moved) {
            taken = m.newKey;
            watchBefore(db, m.oldKey);
            StatementReset reset(u);
            u.bind(1, m.newKey).bind(2, m.rowid);
            u.step();
            appendRevision(db, m.rowid, m.newKey, m.text, false);
            watchAfter(db, m.oldKey);
            watchAfter(db, m.newKey);
            // A carried identity stays with its record.
            if (identities != RekeyIdentities::Carry || !isPathKey(m.oldKey) || !isPathKey(m.newKey))
                noteRekeyedIdentity(db, m.rowid, m.oldKey, m.newKey);
            announce(db, {DescriptionChange::Kind::Rekeyed, m.newKey, m.oldKey, m.text.toString(), m.text.toString()});
        }
        t.commit();
        return int(moved.size());
    } catch (const AppError& e) {
        rethrow(e, taken);
    }
}

// The new key that the engine refused with `code`, the first in the order of the old keys, as the
// re-key key by key would have met it.
QString refusedNewKey(Database& db, int code, const QString& to)
{
    const char* sql = code == SQLITE_CONSTRAINT_CHECK
        ? R"(SELECT "New" FROM temp.Rekeyed WHERE length("New") > 4096 ORDER BY "Order" LIMIT 1)"
        : R"(SELECT r."New" FROM temp.Rekeyed r JOIN Descriptions d ON )" BW_KEY_OF(
            "d.\"File Name\"") R"( = r."New" ORDER BY r."Order" LIMIT 1)";
    Statement& s = db.cached(sql);
    StatementReset reset(s);
    return s.step() ? s.text(0) : to;
}

// What a folder's re-key may keep in the page cache until it commits (LargeWrite): 20,000 keys
// with a deep history touch about 20 MiB.
constexpr qint64 LargeRekeyCacheKiB = 64 * 1024;

// Both ends are full paths, compared exactly, and neither lies below the other: no new key is an
// old key, so each table follows in one statement.
int rekeyAsOneSet(Database& db, const QString& from, const QString& to, RekeyIdentities identities)
{
    QString taken = to;
    try {
        const LargeWrite roomy(db, LargeRekeyCacheKiB);
        Transaction t(db);
        completeRevisions(db);
        db.exec(RekeyedKeysSchema);
        db.exec("DELETE FROM temp.Rekeyed");
        int count = 0;
        {
            // substr() and length() count characters alike, so the part below the folder is kept whole.
            Statement& s = db.cached(R"(INSERT INTO temp.Rekeyed ("Record", "Old", "New")
                SELECT rowid, "File Name", ?2 || substr("File Name", length(?1) + 1) FROM Descriptions
                WHERE )" BW_KEYS_OF_FOLDER " ORDER BY " BW_KEY_OF("\"File Name\""));
            StatementReset reset(s);
            s.bind(1, from).bind(2, to);
            s.step();
            count = sqlite3_changes(db.handle());
        }
        if (count == 0) {
            t.commit();
            return 0;
        }
        if (g_watch)
            g_watch->beforeRekey(db);
        {
            Statement& u = db.cached(R"(UPDATE Descriptions SET "File Name" = r."New" FROM temp.Rekeyed r
                WHERE Descriptions.rowid = r."Record")");
            StatementReset reset(u);
            try {
                u.step();
            } catch (const AppError& e) {
                // The failed statement has written nothing; the table says which key was in the way.
                if (e.number == SQLITE_CONSTRAINT_UNIQUE || e.number == SQLITE_CONSTRAINT_PRIMARYKEY
                    || e.number == SQLITE_CONSTRAINT_CHECK)
                    taken = refusedNewKey(db, e.number, to);
                throw;
            }
        }
        appendRevisionsOfRekeyed(db);
        if (g_watch)
            g_watch->afterRekey(db);
        // Carried, the identities stay with their records, and nothing is written for them.
        if (identities == RekeyIdentities::LookAgain)
            db.exec(R"(DELETE FROM Identities WHERE "Record" IN (SELECT "Record" FROM temp.Rekeyed))");
        if (identities == RekeyIdentities::LookAgain || listening()) {
            Statement& s = db.cached(R"(SELECT r."Old", r."New", d."Description", r."Record" FROM temp.Rekeyed r
                JOIN Descriptions d ON d.rowid = r."Record" ORDER BY r."Order")");
            StatementReset reset(s);
            while (s.step()) {
                const QString newKey = s.text(1);
                if (identities == RekeyIdentities::LookAgain)
                    noteIdentity(db, s.int64(3), newKey, Absent::DropIdentity);
                const QString text = s.text(2);
                announce(db, {DescriptionChange::Kind::Rekeyed, newKey, s.text(0), text, text});
            }
        }
        t.commit();
        return count;
    } catch (const AppError& e) {
        rethrow(e, taken);
    }
}

} // namespace

void DescriptionWriteWatch::beforeRekey(Database& db)
{
    std::vector<QString> keys;
    {
        Statement& s = db.cached(R"(SELECT "Old" FROM temp.Rekeyed ORDER BY "Order")");
        StatementReset reset(s);
        while (s.step())
            keys.push_back(s.text(0));
    }
    for (const QString& key : keys)
        beforeWrite(db, key);
}

void DescriptionWriteWatch::afterRekey(Database& db)
{
    std::vector<std::pair<QString, QString>> keys;
    {
        Statement& s = db.cached(R"(SELECT "Old", "New" FROM temp.Rekeyed ORDER BY "Order")");
        StatementReset reset(s);
        while (s.step())
            keys.emplace_back(s.text(0), s.text(1));
    }
    for (const auto& [oldKey, newKey] : keys) {
        afterWrite(db, oldKey, false);
        afterWrite(db, newKey, false);
    }
}

int rekeyPath(Database& db, const QString& oldPath, const QString& newPath, RekeyIdentities identities)
{
    const auto ends = rekeyEnds(oldPath, newPath);
    if (!ends)
        return 0;
    const auto& [from, to] = *ends;
    if (isPathKey(from) && isPathKey(to) && to != QLatin1String("/") && !from.startsWith(to + QLatin1Char('/')))
        return rekeyAsOneSet(db, from, to, identities);
    return rekeyKeyByKey(db, from, to, identities);
}

int rekeyPathKeyByKey(Database& db, const QString& oldPath, const QString& newPath, RekeyIdentities identities)
{
    const auto ends = rekeyEnds(oldPath, newPath);
    return ends ? rekeyKeyByKey(db, ends->first, ends->second, identities) : 0;
}

Restored restoreRevision(Database& db, qint64 number)
{
    Transaction t(db);
    const std::optional<Revision> r = revisionByNumber(db, number);
    if (!r)
        throw AppError(ErrorNumber::NoCurrentRecord,
            QStringLiteral("There is no revision %1 in the store: it never was, or it is older than the history "
                           "keeps.")
                .arg(number));
    Restored restored;
    std::optional<QString> liveKey;
    {
        Statement& live = db.cached(R"(SELECT "File Name" FROM Descriptions WHERE rowid = ?1)");
        StatementReset reset(live);
        live.bind(1, r->record);
        if (live.step())
            liveKey = live.text(0);
    }
    if (liveKey) {
        // The description keeps the key it has now: bringing back a text is no re-key.
        DescriptionFields fields;
        fields.description = r->text;
        changeDescription(db, r->record, *liveKey, fields);
        restored = {*liveKey, false};
    } else {
        // Deleted: it comes back under the key it had, with the date it was created.
        const std::optional<Revision> deletion = latestRevisionOf(db, r->record);
        const QVariant date
            = deletion && !deletion->dateCreated.isNull() ? deletion->dateCreated : QVariant(todayAsStoredDate());
        const QString key = deletion ? deletion->key : r->key;
        addAs(db, r->record, key, r->text, date);
        restored = {key, true};
    }
    t.commit();
    return restored;
}

} // namespace bw
