#pragma once

#include "AppError.h"
#include "relink/MovedVolumes.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace bw {

class Database;
class TableCursor;

// The process-wide store: the path composed once at start, the open connection, and the one table
// cursor through which every lookup and change by key is made. All are used from the window thread.
extern QString DatabasePath;
extern std::unique_ptr<Database> dbDescriptions;
extern std::unique_ptr<TableCursor> rsDescriptions;

inline constexpr const char* StoreFileName = "Blurbase.mdb";

// The widths of the two text fields, in characters, as the table's CHECK constraints hold them.
inline constexpr int MaxKeyWidth = 4096;
inline constexpr int MaxDescriptionWidth = 65536;
// A text's width as the store counts it: in characters, not in UTF-16 units.
qsizetype storedWidth(const QString& text);

// The folder that holds the store: BLURBWISE_HOME when set, else the program folder when a store
// already lies there, else $XDG_DATA_HOME/blurbwise. Nothing is created: a command that only
// reads leaves no trace.
QString storeFolderPath(const QString& programFolder);
// The same folder, created when missing, for a program that is about to make the store there.
QString storeFolder(const QString& programFolder);
// folder + "/" (unless it already ends in one) + Blurbase.mdb.
QString composeDatabasePath(const QString& folder);

// The rollback journal that SQLite keeps beside a store while it writes: storePath + "-journal".
QString journalPathOf(const QString& storePath);
// A journal belongs to the store it was written for. When no store lies beside it (a user deleted
// the store after a crash to start over), SQLite would take it for the hot journal of whatever
// store is created or copied there next and roll its pages into that store. So it is renamed to
// "Blurbase.mdb-journal.orphaned-<date>-<time>" and kept, never applied. Returns the new name, or
// nothing when there was no such journal; throws AppError when it exists and cannot be renamed.
std::optional<QString> setAsideOrphanedJournal(const QString& storePath);

// Builds an empty store at DatabasePath and leaves it closed. It is built under a temporary name
// and put in place whole, never over an existing file: a store that another copy of the program
// made meanwhile is kept, and CreateStore returns without error so that it is opened. A dangling
// symbolic link at DatabasePath is an AppError that says so. A journal without its store is set aside first (above).
// `progress` receives the splash texts as the steps complete.
void CreateStore(const std::function<void(const QString&)>& progress = {});
// Opens DatabasePath and checks that it is a store; sets dbDescriptions and rsDescriptions.
// Throws AppError and leaves the store closed when the file is missing, damaged or foreign; the
// file is then left exactly as it was.
void OpenStore();
// Why the open store cannot be written (its file or its folder, where the journal goes, is
// read-only), found by OpenStore, so that the user hears of it before typing anything; nothing
// when it can be written or none is open. A lock held by another copy or a full disk shows only
// when a write fails.
const std::optional<AppError>& storeWriteProblem();
// What the user hears once when the open store lies on a network file system, where every change
// takes a lock file beside it: which file system, and what that costs; nothing for a local store
// or when none is open.
const std::optional<QString>& storeNetworkNotice();
// The drives and shares whose descriptions OpenStore moved to where they are mounted now
// (relink/MovedVolumes.h), for the user to hear of; empty when none moved.
const std::vector<MovedVolume>& storeMovedVolumes();
// A connection of its own that only reads the store at path (checked as OpenStore checks it), for
// a process that answers questions about descriptions and never writes: nothing is upgraded or
// created. Throws AppError as OpenStore does.
std::unique_ptr<Database> openStoreToRead(const QString& path);
// Releases both handles; never fails, and may be called when nothing is open.
void CloseStore() noexcept;
// Checks the store file at path (closed by the caller) and compacts it in place with VACUUM, which
// is atomic: another process's open connection stays valid. Throws AppError when the file is not a
// store, is damaged, or cannot be compacted; it is then left as it was.
void compactStoreFile(const QString& path);

} // namespace bw
