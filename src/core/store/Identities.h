#pragma once

#include "platform/FileIdentity.h"

#include <QString>

#include <optional>
#include <vector>

namespace bw {

class Database;
class Statement;

// The table Identities, beside Descriptions: for a description whose key is a full path, what
// identified its file or folder when the description was last written or its status last looked
// at. A row belongs to its description's record (the rowid in Descriptions), not to the key, so
// that a re-key, which keeps the record, leaves it where it is: a folder of 20,000 files renamed
// rewrites no identity. A description deleted takes its identity along, by the trigger, also when
// the sqlite3 shell deletes it. Readers join with Descriptions all the same: a store whose trigger
// was dropped can keep a row of a record that is gone.
inline constexpr const char* IdentitiesSchema = R"(
CREATE TABLE Identities (
  "Record"      INTEGER PRIMARY KEY,
  "Volume"      TEXT,
  "Device"      INTEGER NOT NULL,
  "Mount Point" BLOB NOT NULL,
  "Inode"       INTEGER NOT NULL,
  "Handle"      BLOB,
  "Size"        INTEGER NOT NULL,
  "Modified"    INTEGER NOT NULL,
  "Folder"      INTEGER NOT NULL
);
)";
inline constexpr const char* IdentitiesTrigger = R"(
CREATE TRIGGER IF NOT EXISTS IdentityGoesWithItsDescription AFTER DELETE ON Descriptions BEGIN
  DELETE FROM Identities WHERE "Record" = old.rowid;
END;
)";

// A key that names a file or folder by its full path; other keys are name-wide and have no
// identity.
bool isPathKey(const QString& key);

// Writes or replaces the identity of the description `record`; nothing when no description has
// that record (it was deleted in the same transaction before this write).
void recordIdentity(Database& db, qint64 record, const FileIdentity& identity);
// The same for the description stored under `key` (found by the key rule, KeyRule.h).
void recordIdentity(Database& db, const QString& key, const FileIdentity& identity);
void forgetIdentity(Database& db, qint64 record);
std::optional<FileIdentity> storedIdentity(Database& db, const QString& key);
// The mount points that the identities of `volume` were recorded under, each once.
std::vector<QByteArray> recordedMountPoints(Database& db, const QByteArray& volume);
// Every volume that identities were recorded for, with each mount point they were recorded under.
std::vector<std::pair<QByteArray, QByteArray>> recordedVolumeMountPoints(Database& db);
// The identities of `volume` recorded under mount point `from` now say `to`: the volume was
// mounted there, and its keys were re-keyed with it.
void moveVolumeMountPoint(Database& db, const QByteArray& volume, const QByteArray& from, const QByteArray& to);
// The same for the identities of the descriptions keyed by `folder` or a path inside it now,
// whatever their volume: a drive that has no identity of its own is known by its mount point alone.
void moveMountPointOfKeysBelow(Database& db, const QByteArray& from, const QByteArray& to, const QString& folder);
// The identity in the columns of a row, from `first` on, in the table's order from "Volume" to
// "Folder"; nullopt when the row has none (a LEFT JOIN that found no identity).
std::optional<FileIdentity> identityFromColumns(const Statement& s, int first);

} // namespace bw
