#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace bw {

class Database;

// Every write of the table Descriptions goes through these routines: the table cursor's update,
// merge and delete (so the describe dialogs, the browser's Modify, re-key and Delete, and the CSV
// import), the re-key of a moved file or folder (the finder's rename, the relink of missing files)
// and the command line. Window thread only, like the Database.
//
// Each routine runs inside the caller's open Transaction, or else in a transaction of its own, and
// in that same transaction keeps the table Identities (Identities.h) in step with the key (inside
// a caller's transaction, the identities of single-record writes are written just before it
// commits, which spares a savepoint a record; the file is looked at when the record is written):
//   - a full-path key that is stored or re-keyed, and whose path exists now, gets the identity of
//     that file or folder as it is now;
//   - a new key, or a re-key, whose path does not exist has no identity;
//   - a changed description whose path does not exist (its file is missing, or its drive is not
//     mounted) keeps the identity it had, so that its file can still be found;
//   - a deleted key loses its identity.
// A routine that throws has written nothing.
//
// Errors are AppError: ErrorNumber::DuplicateKey (3022) when a new key is taken, SQLite's CHECK or
// NOT NULL code with a text that gives the limits (the CHECK code also for a key or description
// that holds a NUL character, refused before anything is written), or any other engine error.

// What a committed write did, for the listener.
struct DescriptionChange {
    enum class Kind { Stored, Rekeyed, Deleted };
    Kind kind;
    QString key; // the key as stored now; for Deleted, the key that went
    QString oldKey = {}; // Rekeyed only: the key before
    QString text = {}; // Stored and Rekeyed: the description as stored now
    QString oldText = {}; // Rekeyed and Deleted: the description before the write
    bool absent = false; // Stored and Rekeyed: the full path `key` named nothing when it was written
};

// Called once for each write after the outermost transaction that held it has committed, on the
// thread that committed it, in the order of the writes; never for a write that was rolled back.
// One process-wide listener (an empty function removes it). What it throws is swallowed: the
// write is committed by then. `wanted`, when given, is asked at each write whether the listener
// would do anything with that change (nullptr: with any change now); a change it does not want
// is not told.
using DescriptionCommitted = std::function<void(const DescriptionChange&)>;
using DescriptionWanted = std::function<bool(const DescriptionChange* change)>;
void setDescriptionCommittedListener(DescriptionCommitted listener, DescriptionWanted wanted = {});

// Told of every write inside its transaction, so that what it writes there commits or rolls back
// with the write: before a write that changes or deletes a stored description, with the key as
// given (the record is still as it was; a write that adds a key has nothing stored to be told of),
// and after every write with each key that it changed, as stored. What it throws fails the write.
// One process-wide watch (nullptr removes it).
class DescriptionWriteWatch {
public:
    virtual ~DescriptionWriteWatch() = default;
    virtual void beforeWrite(Database& db, const QString& key) = 0;
    // `absent`: the key is a full path that named nothing just after the write.
    virtual void afterWrite(Database& db, const QString& storedKey, bool absent) = 0;
    // A folder's re-key, told once for all its keys, which the temporary table Rekeyed holds
    // (RekeyedKeys.h): before, the descriptions are still under their old keys; after, under their
    // new ones. By default each old key is told to beforeWrite, and each old and new key to
    // afterWrite, in the order of the old keys; a watch that writes a row a key does better with
    // one statement over that table.
    virtual void beforeRekey(Database& db);
    virtual void afterRekey(Database& db);
};
void setDescriptionWriteWatch(DescriptionWriteWatch* watch);

// The fields of a change: those without a value stay as they are stored.
struct DescriptionFields {
    std::optional<QVariant> fileName;
    std::optional<QVariant> description;
    std::optional<QVariant> dateCreated;
};

// Adds a record; returns its rowid.
qint64 addDescription(Database& db, const QString& key, const QVariant& description, const QVariant& dateCreated);
// Writes the given fields of the record `rowid`, whose key is storedKey. False when no record has
// that rowid any more (another copy of the program deleted it): nothing is written then.
bool changeDescription(Database& db, qint64 rowid, const QString& storedKey, const DescriptionFields& fields);
// As an import merges: a new key adds a record; a stored key (compared by the key rule, KeyRule.h) gets this
// description and date and keeps its own letter case. Returns the key as stored and sets *added.
// *rowid is the record's rowid.
QString mergeDescription(Database& db, const QString& key, const QVariant& description, const QVariant& dateCreated,
    bool* added = nullptr, qint64* rowid = nullptr);
// Deletes the record `rowid`, whose key is storedKey.
void deleteDescription(Database& db, qint64 rowid, const QString& storedKey);
// Told by a write of many items, on the thread that writes, how many of them are done: before each
// one and once all are, before the commit. False stops the write, which is then rolled back whole.
using WriteProgress = std::function<bool(qsizetype done, qsizetype total)>;

// Deletes the descriptions of these keys (each found as a seek finds it) in one transaction, the
// one "delete these descriptions" of the browser, Missing Files and the command line. All or
// nothing: when one delete fails, none is kept, so that what the user sees afterwards is exactly
// what was there before, and choosing the same rows again finishes the job. A key without a
// description is passed over. Returns, for each key, whether its description was deleted; all
// false when `progress` stopped it.
std::vector<bool> deleteDescriptions(
    Database& db, const std::vector<QString>& keys, const WriteProgress& progress = {});
// The file or folder at oldPath is now at newPath: its own description and those of every path
// below it take the new keys, texts and dates kept. All or nothing: when one of the new keys is
// taken, DuplicateKey names it and nothing changes; a newPath below oldPath is refused with EINVAL.
// Returns how many descriptions were re-keyed.
// identities says what the new keys' identities are: those of the paths as they are now, looked at
// one by one; or, where the caller knows that the files moved as they were within their file
// system (a rename found by file handle), the recorded ones, carried over without a look at each.
enum class RekeyIdentities { LookAgain, Carry };
// Where both paths are full paths the re-key is written as one set, a statement for all keys (as
// fast as the engine moves them); otherwise key by key.
int rekeyPath(Database& db, const QString& oldPath, const QString& newPath,
    RekeyIdentities identities = RekeyIdentities::LookAgain);
// The same re-key always written key by key, which leaves the store as the set does: what the set
// is held to.
int rekeyPathKeyByKey(Database& db, const QString& oldPath, const QString& newPath,
    RekeyIdentities identities = RekeyIdentities::LookAgain);

// Brings back the text of revision `number` (Revisions.h) as a new revision of its description: a
// description that is there gets that text and keeps its key as it is now; a deleted one comes back
// under the key it had, with the text of that revision and the Date Created it had, and its file's
// comment follows through the listener, as for every write. Throws AppError: NoCurrentRecord when
// the store holds no such revision, DuplicateKey when another description has taken the key.
struct Restored {
    QString key; // the key of the description as it is now
    bool added = false; // it had been deleted
};
Restored restoreRevision(Database& db, qint64 number);

} // namespace bw
