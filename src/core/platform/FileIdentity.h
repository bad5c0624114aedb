#pragma once

#include <QByteArray>
#include <optional>

namespace bw {

// What tells one file or folder from every other, as far as the system can say: its file system
// (the UUID where it has one, else the device numbers, and where it was mounted), the inode number,
// the file handle of name_to_handle_at, which also tells a reused inode number from the file that
// had it before, and the size and modification time seen.
struct FileIdentity {
    QByteArray volume; // the file system's UUID; empty where it has none
    quint64 device = 0; // the file system's st_dev
    QByteArray mountPoint;
    quint64 inode = 0;
    // The handle type (4 bytes, host order) followed by the handle; empty where the file system
    // gives none.
    QByteArray handle;
    qint64 size = 0;
    qint64 modifiedNs = 0; // since the epoch
    bool folder = false;
    // How many names the file has, as read now; never stored. A file with several (hard links)
    // is one file under each of them.
    quint32 links = 1;

    bool sameFileSystem(const FileIdentity& other) const
    {
        return volume.isEmpty() || other.volume.isEmpty() ? device == other.device : volume == other.volume;
    }
};

// The identity of the file or folder at path, a symbolic link itself rather than what it points to.
// nullopt when the path cannot be looked at; errno then tells why (ENOENT, ENOTDIR, EACCES, ...).
std::optional<FileIdentity> readFileIdentity(const QByteArray& path);
// The same for the entry `name` of the open folder dirFd; the walk confirms its hits with it.
std::optional<FileIdentity> readFileIdentityAt(int dirFd, const char* name);

// The handle of an entry (as FileIdentity::handle), or an empty one where the file system gives
// none.
QByteArray fileHandleAt(int dirFd, const char* name);

} // namespace bw
