#pragma once

#include "KeyRule.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace bw {

class Database;

// The history of every description, in two tables beside Descriptions (which keeps its three
// columns for the sqlite3 shell):
//   - Origins: the machines whose changes the store holds (MachineId.h), so that a revision names
//     one by a small number;
//   - Revisions: one row for every write of a description, appended by the one write path
//     (DescriptionWrites.h) in the transaction of the write. "Record" is the rowid in Descriptions
//     of the description it belongs to, which a re-key keeps and a deletion leaves to its history
//     (no new description takes it; bringing the description back does). "Description" is the text
//     written, "Deleted" 1 for a deletion (the text is then the one that went), "Changed" the time
//     in UTC nanoseconds, "Replaces" the revision that was the description's latest before, and
//     for a deletion only, "Date Created" as it went, so that the description comes back whole.
// The latest revision of a record gives its time of change and origin.
inline constexpr const char* RevisionsSchema = R"(
CREATE TABLE Origins (
  "Origin"  INTEGER PRIMARY KEY,
  "Machine" TEXT NOT NULL UNIQUE
);
CREATE TABLE Revisions (
  "Revision"    INTEGER PRIMARY KEY,
  "Record"      INTEGER NOT NULL,
  "File Name"   TEXT NOT NULL,
  "Description" TEXT,
  "Deleted"     INTEGER NOT NULL,
  "Changed"     INTEGER NOT NULL,
  "Origin"      INTEGER NOT NULL,
  "Replaces"    INTEGER,
  "Date Created" TEXT
);
CREATE INDEX RevisionsOfRecord ON Revisions ("Record");
CREATE INDEX DeletedKeys ON Revisions ()" BW_KEY_OF("\"File Name\"") R"() WHERE "Deleted" = 1;
CREATE INDEX DeletionTimes ON Revisions ("Changed") WHERE "Deleted" = 1;
)";

struct Revision {
    qint64 number = 0;
    qint64 record = 0;
    QString key;
    QVariant text; // the text written, or for a deletion the text that went
    bool deleted = false;
    qint64 changedNs = 0; // UTC
    QString origin; // the machine id
    std::optional<qint64> replaces;
    QVariant dateCreated; // a deletion's only
};

// Appends the revision of one write of the record `record` (the caller's transaction is open):
// the key and text as they are now, or a deletion of them. A write that leaves both as the latest
// revision has them adds nothing (a merge of the same text). Once the outermost transaction is
// about to commit, the records that grew lose their revisions beyond the number kept (settings),
// and descriptions deleted longer ago than the days kept lose their history.
// newRecord: the record was just taken from nextRecord(), so it has no revision yet.
void appendRevision(Database& db, qint64 record, const QString& key, const QVariant& text, bool deleted,
    const QVariant& dateCreated = {}, bool newRecord = false);

// Writes the revisions that appendRevision holds back for new records. The write routines call it
// before they change a description that is there; the readers here call it themselves.
void completeRevisions(Database& db);

// The same for every description of a folder's re-key (RekeyedKeys.h), in one statement and in
// the order of their old keys, with the same results: a revision of each key and text as they are
// now (none where the latest revision already has both), and those records trimmed to the number
// of revisions kept.
void appendRevisionsOfRekeyed(Database& db);

// The same for every description that a delete of many is about to take away (DeletedRecords.h):
// the deletion of each, in the table's order, with its key, text and Date Created as they are
// still stored, and those records trimmed to the number of revisions kept.
void appendDeletionsOfDeleting(Database& db);

// While one lives, the revisions appended carry this time of change and origin instead of now and
// this machine: a description merged from another store keeps when and where it was changed.
// Window thread only, like the store.
class CarriedChange {
public:
    CarriedChange(qint64 changedNs, const QString& origin);
    ~CarriedChange();
    CarriedChange(const CarriedChange&) = delete;
    CarriedChange& operator=(const CarriedChange&) = delete;
};

// The record of the most recent deletion of `key`, when the key was deleted and not brought back,
// so that a new description of that key continues its history.
std::optional<qint64> deletedRecordOf(Database& db, const QString& key);
// The rowid that a new description takes: after every rowid that a description or a history has,
// and after those taken before in the same transaction (a number taken by a write that then
// failed stays unused).
qint64 nextRecord(Database& db);
// The record just taken from nextRecord went unused (the write changed a stored record instead):
// the next one takes it, so that the records an import adds stay consecutive.
void returnRecord(Database& db, qint64 record);

// The revisions of the description stored under `key`, or else of the description last deleted
// under it, newest first (through re-keys, to its first revision kept).
std::vector<Revision> historyOf(Database& db, const QString& key);
std::optional<Revision> revisionByNumber(Database& db, qint64 number);
// The latest revision of the record, which gives its time of change and origin.
std::optional<Revision> latestRevisionOf(Database& db, qint64 record);
// The descriptions deleted and not brought back, each by its deletion, newest first.
std::vector<Revision> recentlyDeleted(Database& db);

} // namespace bw
