#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace bw {

class Database;
class MountTable;

// A store that lives on a stick (BLURBWISE_HOME there, or beside a copy of the program on it)
// travels with the stick's own files, whatever the machine and the mount point. It knows its drive
// without any identity of the drive's, by lying on it: the table StickRoot holds the one mount point
// that the keys of the drive's files were written under, so that the next open, at another mount
// point, can tell which keys are the drive's.
inline constexpr const char* StickRootSchema = R"(
CREATE TABLE StickRoot (
  "Only"        INTEGER PRIMARY KEY CHECK ("Only" = 1),
  "Mount Point" BLOB NOT NULL
);
)";

// Where the removable drive that holds the store at storePath is mounted now (the whole drive:
// its disk says it is removable, or its file system is one that sticks carry), or nothing for a
// store on a fixed disk or a share.
std::optional<QByteArray> stickMountOf(const MountTable& mounts, const QString& storePath);

// The mount point that the drive's keys were written under, or nothing when none is recorded (a
// store that does not lie on a stick, or one made before this was kept).
std::optional<QByteArray> recordedStickRoot(Database& db);
// Records it, inside the caller's transaction.
void recordStickRoot(Database& db, const QByteArray& mountPoint);
// For a store on a stick that has no mount point recorded: the one it lies at now, inside the
// caller's transaction (its making, or its upgrade), where every key of the drive was written.
void recordStickRootOfNewStore(Database& db);

} // namespace bw
