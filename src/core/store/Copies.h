#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace bw {

class Database;

// The copies of a description that live outside the store.
enum class CopyKind : int {
    Comment = 0, // the file's user.xdg.comment
    DescriptIonEntry = 1, // its line in the descript.ion of its folder
    OtherMachine = 2, // the text another machine's change gave it (FolderSync.h)
};

// A copy's text, or nothing when there is no copy (an empty text counts as none).
using CopyText = std::optional<QString>;

// The two tables of the copies, beside Descriptions:
//   Copies: for a path and a kind of copy, the text that Blurbwise last wrote there ("Written",
//     NULL when it wrote none or took its own away), and what another program put there instead
//     ("Found", NULL while no difference is known). A copy without a row holds, as far as Blurbwise
//     knows, the path's description as stored now, or nothing; so a row exists only while a change
//     waits for the mirror, or while a copy changed elsewhere waits for the user's choice, and the
//     table stays small however many descriptions there are.
//   MirrorQueue: the paths whose copies are still to be brought to their description (or taken
//     away, when none is stored any more). An entry is written in the transaction of the write that
//     made the difference, and removed only once the copies hold the text, so a process that is
//     killed in between leaves work that the next start finishes.
// Paths are the keys exactly as stored: two keys that differ in letter case are two files.
inline constexpr const char* CopiesSchema = R"(
CREATE TABLE Copies (
  "Path"    TEXT NOT NULL,
  "Copy"    INTEGER NOT NULL,
  "Written" TEXT,
  "Found"   TEXT,
  PRIMARY KEY ("Path", "Copy")
) WITHOUT ROWID;
CREATE TABLE MirrorQueue (
  "Path" TEXT NOT NULL PRIMARY KEY
) WITHOUT ROWID;
)";

// Inside the transaction of a write of key's description, before the write: the copies of a
// description that is stored now keep, as the text last written there, that description, unless a
// row already says what was written. `kinds` are the copies that the write will reach.
void noteCopiesBeforeWrite(Database& db, const QString& key, const std::vector<CopyKind>& kinds);
// Inside the same transaction, after the writes: the paths' copies are to follow their
// descriptions. One statement for all of them: an import queues a batch of thousands.
void queueMirror(Database& db, const std::vector<QString>& paths);

// The same two for every key of a folder's re-key at once (RekeyedKeys.h): before it, for each old
// key; after it, each old and new key queued.
void noteCopiesBeforeRekey(Database& db, const std::vector<CopyKind>& kinds);
void queueMirrorOfRekeyed(Database& db);
// What each old and new key of the re-key has as its text last written, comment and descript.ion
// line, as copyRow gives them.
struct WrittenCopies {
    QString path;
    CopyText comment;
    CopyText entry;
};
std::vector<WrittenCopies> writtenCopiesOfRekeyed(Database& db);

// The description stored under exactly this path, as a copy would hold it.
CopyText storedCopyText(Database& db, const QString& path);

struct CopyRow {
    CopyText written;
    CopyText found;
};
std::optional<CopyRow> copyRow(Database& db, const QString& path, CopyKind kind);
// Both rows of a path at once.
struct CopyRows {
    std::optional<CopyRow> comment;
    std::optional<CopyRow> entry;
};
// The rows of those of `paths` that have any, in one statement.
struct PathCopyRows {
    QString path;
    CopyRows rows;
};
std::vector<PathCopyRows> copyRowsOf(Database& db, const std::vector<QString>& paths);

// What the mirror learnt of a copy. Each runs inside a transaction of the caller; `stored` is the
// path's description now (storedCopyText), read once for all of them.
// The copy holds `text` now: the row goes when that is the description as stored (only looked
// for where `rowExists`), and otherwise says that text was written.
void recordCopyHolds(
    Database& db, const QString& path, CopyKind kind, const CopyText& text, const CopyText& stored, bool rowExists);
// Another program put `found` there; `written` is what Blurbwise had written, kept when the row
// has none yet.
void recordChangedElsewhere(
    Database& db, const QString& path, CopyKind kind, const CopyText& written, const QString& found);
// The copy is not there to keep (no descript.ion in the folder): the row goes.
void forgetCopy(Database& db, const QString& path, CopyKind kind);
// The queue entry of path goes once its description is still `target`; a later change keeps it.
void finishQueued(Database& db, const QString& path, const CopyText& target, const CopyText& stored);

// The queue entries of these paths go, their work done.
void forgetQueued(Database& db, const std::vector<QString>& paths);

// Every queued path, in key order.
std::vector<QString> queuedPaths(Database& db);
qint64 queuedCount(Database& db);

// A copy that another program changed, as the store knows it.
struct ChangedCopy {
    QString path;
    CopyKind kind;
    CopyText stored; // the description now, or nothing when it was deleted
    QString found;
};
// Every known difference, by path.
std::vector<ChangedCopy> changedCopies(Database& db);

} // namespace bw
