#include "FileIdentity.h"

#include "MountSource.h"
#include "MountTable.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace bw {

namespace {

int statxAt(int dirFd, const char* name, struct statx& sx)
{
    return ::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
        STATX_TYPE | STATX_INO | STATX_NLINK | STATX_SIZE | STATX_MTIME | STATX_MNT_ID, &sx);
}

// A chroot's mount table leaves out the file system of its root, whose mount point lies outside
// it; to this process that file system is still the one seen at "/".
bool onRootFileSystem(quint64 device)
{
    struct stat st;
    return ::stat("/", &st) == 0 && quint64(st.st_dev) == device;
}

std::optional<FileIdentity> identityAt(int dirFd, const char* name)
{
    struct statx sx;
    if (statxAt(dirFd, name, sx) != 0)
        return std::nullopt;
    FileIdentity id;
    id.device = quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    id.inode = sx.stx_ino;
    id.size = qint64(sx.stx_size);
    id.modifiedNs = qint64(sx.stx_mtime.tv_sec) * 1000000000 + sx.stx_mtime.tv_nsec;
    id.folder = S_ISDIR(sx.stx_mode);
    id.links = id.folder ? 1 : std::max<quint32>(sx.stx_nlink, 1);
    id.handle = fileHandleAt(dirFd, name);

    std::shared_ptr<const MountTable> table = MountSource::current().table();
    const MountTable::Mount* mount = (sx.stx_mask & STATX_MNT_ID) ? table->byId(int(sx.stx_mnt_id)) : nullptr;
    if (!mount) {
        for (const MountTable::Mount& m : table->mounts()) {
            if (m.device == id.device)
                mount = &m;
        }
    }
    if (mount) {
        id.mountPoint = mount->mountPoint;
        id.volume = mount->volume;
    } else if (onRootFileSystem(id.device)) {
        id.mountPoint = "/";
    }
    return id;
}

} // namespace

std::optional<FileIdentity> readFileIdentity(const QByteArray& path)
{
    return identityAt(AT_FDCWD, path.constData());
}

std::optional<FileIdentity> readFileIdentityAt(int dirFd, const char* name)
{
    return identityAt(dirFd, name);
}

QByteArray fileHandleAt(int dirFd, const char* name)
{
    // file_handle ends in a flexible array: the handle is read into storage of the largest size.
    alignas(file_handle) unsigned char storage[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto* fh = reinterpret_cast<file_handle*>(storage);
    fh->handle_bytes = MAX_HANDLE_SZ;
    int mountId = 0;
    const int saved = errno;
    // Flags 0: a final symbolic link is not followed.
    if (::name_to_handle_at(dirFd, name, fh, &mountId, 0) != 0) {
        errno = saved;
        return {};
    }
    QByteArray handle;
    handle.reserve(qsizetype(sizeof(int) + fh->handle_bytes));
    handle.append(reinterpret_cast<const char*>(&fh->handle_type), sizeof(int));
    handle.append(reinterpret_cast<const char*>(storage + sizeof(file_handle)), qsizetype(fh->handle_bytes));
    return handle;
}

} // namespace bw
