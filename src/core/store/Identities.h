#pragma once

#include "platform/FileIdentity.h"

#include <QString>

#include <optional>
#include <vector>

namespace bw {

class Database;
class Statement;

// The table Identities, beside Descriptions: for a full-path key, what identified its file or
// folder when the description was last written or its status last looked at. Its keys are all
// full paths, which compare exactly, as in Descriptions (KeyRule.h). A key that is no longer in Descriptions may keep a
// row here (the sqlite3 shell can delete descriptions); every reader joins with Descriptions.
inline constexpr const char* IdentitiesSchema = R"(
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

// A key that names a file or folder by its full path; other keys are name-wide and have no
// identity.
bool isPathKey(const QString& key);

// Writes or replaces the identity of key.
void recordIdentity(Database& db, const QString& key, const FileIdentity& identity);
void forgetIdentity(Database& db, const QString& key);
// The identity of `from`, if it has one, becomes that of `to` (whose own goes); `from` has none.
void moveIdentity(Database& db, const QString& from, const QString& to);
std::optional<FileIdentity> storedIdentity(Database& db, const QString& key);
// The mount points that the identities of `volume` were recorded under, each once.
std::vector<QByteArray> recordedMountPoints(Database& db, const QByteArray& volume);
// Every volume that identities were recorded for, with each mount point they were recorded under.
std::vector<std::pair<QByteArray, QByteArray>> recordedVolumeMountPoints(Database& db);
// The identities of `volume` recorded under mount point `from` now say `to`: the volume was
// mounted there, and its keys were re-keyed with it.
void moveVolumeMountPoint(Database& db, const QByteArray& volume, const QByteArray& from, const QByteArray& to);
// The identity in the columns of a row, from `first` on, in the table's order from "Volume" to
// "Folder"; nullopt when the row has none (a LEFT JOIN that found no identity).
std::optional<FileIdentity> identityFromColumns(const Statement& s, int first);

} // namespace bw
