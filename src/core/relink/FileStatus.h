#pragma once

#include "platform/FileIdentity.h"
#include "relink/DescribedFiles.h"

#include <QString>

#include <optional>
#include <vector>

namespace bw {

class Database;

// Where a full-path description's file stands, against the identity recorded for it.
enum class FileStatus {
    Present, // the same file or folder, as it was
    Changed, // the same one (same inode), with another size or modification time
    Replaced, // another file at the same path, as when an editor saves through a new file
    Offline, // its file system is not mounted (a USB drive, a network share), or the path cannot be
             // looked at now: never to be taken for missing
    Missing, // nothing at the path, on a file system that is mounted
};

// The status's name in lower case, as blurb prints it: "present", "changed" and so on.
const char* fileStatusName(FileStatus status);

struct DescribedFile {
    QString key;
    QString description; // null when the store holds none
    QString dateCreated; // as stored: 'YYYY-MM-DD HH:MM:SS'
    FileStatus status = FileStatus::Present;
    // What was recorded before this look; nullopt for a description that has none yet (written by
    // an earlier version, or while its file was missing).
    std::optional<FileIdentity> identity;
};

// Every full-path description with its status, in key order. Each path is looked at once, with one
// statx, and nothing is walked: name_to_handle_at is added only where the number matches but the
// size or time does not, and a handle is stored; a path that is gone costs one statx for each folder
// above it up to the first that is there, once for the paths of one folder, and nothing for those
// below a path seen gone. Changed and replaced files, and present ones that had no identity, get
// their identity refreshed, all in one transaction at the end; nothing else is written, and no
// description is re-keyed. Throws AppError for an engine error.
DescribedFiles packedFileStatuses(Database& db);
// The same, each in a struct of its own.
std::vector<DescribedFile> describedFileStatuses(Database& db);

} // namespace bw
