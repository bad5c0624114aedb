#pragma once

#include <QString>
#include <QVariant>

#include <vector>

namespace bw {

class Database;

// Descriptions kept alike on several machines through a folder that something else carries
// between them (a file-sync engine, a stick, git). Each machine appends only to its own log in the
// folder, changes-<machine id>.jsonl, one revision a line: "key", "description" or "deleted": true,
// "date", "changed" (UTC nanoseconds), "origin" (where the change was made) and "replaces" (the
// "changed" and "origin" of the revision of that key it replaced, null when it knew none). A line
// {"key", "resolved": true, "changed", "origin"} says that a conflict of that key was settled.
// A log is only ever appended to, a whole line at a time; a line without its line end (cut off, or
// copied while it grew) is not read, and is read once it is whole.
//
// What the store keeps of it (schema version 5; empty until the first sync):
//   SyncLogs: for each other machine's log, its generation and how many of its bytes were read,
//     and how far this machine last told the others it had read it ("Reported", -1 never).
//   SyncSent: for this machine's log, the last revision sent.
//   SyncKeys: for each key that a sync saw, its latest revision everywhere known: time of change,
//     origin, whether a deletion, and the revision it replaced. The newest (time, then origin)
//     wins, the same on every machine whatever the order the logs arrive in.
//   SyncResolved: the keys whose conflict was settled here and not yet told to the others.
//   SyncReaders: how far each other machine said it had read a log, by the log's generation:
//     what a log may drop when it is compacted.
//   SyncUnmapped: lines of keys relative to a root that this machine did not know when it read
//     them, in the order read, taken in once it knows the root.
//   SyncUnflushed: the lines that blurb's writing commands appended to this machine's log since it
//     was last forced to disk, each batch at its offset, with the generation of the log and the
//     boot of the system. A command does not wait for the disk: the store, whose commit does, keeps
//     them until a sync forces the log out, and a sync after the system stopped without writing
//     them (another boot), or that finds the log shorter, puts back what is missing.
inline constexpr const char* SyncSchema = R"(
CREATE TABLE SyncLogs (
  "Machine"    TEXT NOT NULL PRIMARY KEY,
  "Offset"     INTEGER NOT NULL,
  "Generation" INTEGER NOT NULL DEFAULT 0,
  "Reported"   INTEGER NOT NULL DEFAULT -1
) WITHOUT ROWID;
CREATE TABLE SyncKeys (
  "Key"              TEXT NOT NULL PRIMARY KEY,
  "Changed"          INTEGER NOT NULL,
  "Origin"           TEXT NOT NULL,
  "Deleted"          INTEGER NOT NULL,
  "Replaces Changed" INTEGER,
  "Replaces Origin"  TEXT
) WITHOUT ROWID;
CREATE TABLE SyncSent (
  "Machine"  TEXT NOT NULL PRIMARY KEY,
  "Revision" INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE SyncResolved (
  "Key" TEXT NOT NULL PRIMARY KEY
) WITHOUT ROWID;
CREATE TABLE SyncReaders (
  "Log"        TEXT NOT NULL,
  "Reader"     TEXT NOT NULL,
  "Generation" INTEGER NOT NULL,
  "Offset"     INTEGER NOT NULL,
  PRIMARY KEY ("Log", "Reader")
) WITHOUT ROWID;
CREATE TABLE SyncUnmapped (
  "Root" TEXT NOT NULL,
  "Line" BLOB NOT NULL
);
CREATE TABLE SyncUnflushed (
  "Offset"     INTEGER PRIMARY KEY,
  "Generation" INTEGER NOT NULL,
  "Boot"       TEXT NOT NULL,
  "Lines"      BLOB NOT NULL
);
)";
//
// A key that two machines changed from the same revision is a conflict: the newer text stays, the
// other is kept in Copies as a copy of kind OtherMachine ("Changed Elsewhere", Copies.h) until the
// user chooses, once for every machine.

struct SyncConflict {
    QString key;
    QVariant kept; // the description now, a null value when deleted
    QVariant other; // the text that lost, a null value for a deletion
};

// A key relative to a root that this machine does not know, as a log gives it.
struct SyncUnmappedKey {
    QString root;
    QString key;
    bool operator==(const SyncUnmappedKey&) const = default;
};

struct SyncReport {
    QString folder;
    bool folderMissing = false; // nothing done: the folder is not there now
    qsizetype sent = 0; // lines appended to this machine's log
    qsizetype takenIn = 0; // revisions of other machines written to the store
    qsizetype olderKept = 0; // revisions older than the store's, not written
    qsizetype resolved = 0; // conflicts that another machine settled
    qsizetype unreadable = 0; // whole lines that are no revision, or that the store refused
    qsizetype logsRead = 0; // other machines' logs that had something new
    bool compacted = false; // this machine's log was compacted
    std::vector<QString> changedKeys; // keys whose description was written or deleted here, in order
    std::vector<SyncConflict> conflicts;
    // Every line that waits, unapplied, for a root that this machine does not know (a drive not
    // plugged in); each is taken in at the first sync that finds its root.
    std::vector<SyncUnmappedKey> unmapped;
};

// The log of `machine` in `folder`.
QString syncLogPath(const QString& folder, const QString& machine);

// Sends this machine's changes since the last sync to its log in `folder`, then merges what every
// other machine's log holds beyond what was read, through the one write path (DescriptionWrites.h),
// each description keeping the time and origin of its change. Throws AppError when the log cannot
// be written or the store refuses the merge; a folder that is not there is no error.
SyncReport syncWithFolder(Database& db, const QString& folder);

// Compacts this machine's log in `folder` now, if every machine whose log is there has read some of
// it that the last compaction did not take in (a sync does it once they have read enough to be
// worth it): of the stretch read by all, only the lines that a machine that never read it needs
// stay. The log is replaced in one step, and its next generation tells readers where they were.
// False when there was nothing to compact; throws AppError when the log cannot be replaced.
bool compactSyncLog(Database& db, const QString& folder);

// From now on, this machine's changes go to its log in `folder` inside each transaction of the store
// that makes them, just before it commits, rather than in a transaction of their own after it: a
// writing command pays for one commit, not two. A transaction that then fails to commit, or a
// process killed in between, leaves lines of revisions that the store does not keep; the next sync
// tells each of their keys again as it is here. A failure to send never fails the commit.
void sendWithEveryCommit(Database& db, const QString& folder);
void stopSendingWithCommits(Database& db);
// Whether the send of a commit failed since sendWithEveryCommit: what it could not send waits for
// a sync, which says why.
bool commitsLeftSomethingToSend();

// Inside the transaction of a user's choice for the conflict of key with another machine: the
// conflict goes, here and, at the next sync, on every machine.
void noteSyncConflictResolved(Database& db, const QString& key);

} // namespace bw
