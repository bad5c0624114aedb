#include "FileStatus.h"

#include "AppError.h"
#include "platform/MountSource.h"
#include "platform/MountTable.h"
#include "platform/WorkThreads.h"
#include "store/Database.h"
#include "store/Identities.h"
#include "store/KeyRule.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace bw {

namespace {

constexpr unsigned StatusMask = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_MNT_ID;

// Whether the file system that holds what statx looked at is the one of `id`. Their UUIDs tell,
// where both have one: a drive plugged in again may get other device numbers, and another file
// system on a reused loop device gets the same ones. Else the device numbers tell, which needs no
// mount table: a chroot's may list none of its file systems.
bool sameFileSystem(const FileIdentity& id, const struct statx& sx, const MountTable& mounts)
{
    if (!id.volume.isEmpty() && (sx.stx_mask & STATX_MNT_ID)) {
        const MountTable::Mount* m = mounts.byId(int(sx.stx_mnt_id));
        if (m && !m->volume.isEmpty())
            return m->volume == id.volume;
    }
    return quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor)) == id.device;
}

// Whether the file system of `id` is mounted now, somewhere other than where the path led.
bool mountedElsewhere(const FileIdentity& id, const MountTable& mounts)
{
    if (!id.volume.isEmpty())
        return mounts.isMounted(id);
    // A network share, a tmpfs or a FUSE file system gets other (anonymous) device numbers at each
    // mount: what is mounted where it was is taken for it. A drive keeps its device's numbers,
    // so whatever else is mounted at its place is not it.
    if (major(dev_t(id.device)) == 0)
        return mounts.isMounted(id);
    for (const MountTable::Mount& m : mounts.mounts()) {
        if (m.device == id.device)
            return true;
    }
    return false;
}

QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// What the last missing path's look found, for the next: the missing files of one gone folder lie
// side by side in key order. Nothing below a path seen not to be there is looked at (a renamed
// folder's files cost no look each): `gone` is the last missing path, `climbGone` the outermost
// folder that the last climb found gone. `from` is the folder where that climb to a folder that is
// there started, and `found` that folder.
struct LastClimb {
    QByteArray gone;
    QByteArray climbGone;
    QByteArray from;
    struct statx found;
    bool offline = false;
};

bool isBelow(const QByteArray& path, const QByteArray& folder)
{
    return path.size() > folder.size() && path.startsWith(folder)
        && (folder.endsWith('/') || path[folder.size()] == '/');
}

FileStatus statusOf(const QByteArray& path, const FileIdentity* id, const MountTable& mounts, LastClimb& last)
{
    struct statx sx;
    const bool belowGone = (!last.gone.isEmpty() && isBelow(path, last.gone))
        || (!last.climbGone.isEmpty() && isBelow(path, last.climbGone));
    if (belowGone || ::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, StatusMask, &sx) != 0) {
        // Only "nothing there" is missing; a folder on the way that cannot be searched, or a share
        // that does not answer, says nothing about the file.
        if (!belowGone && errno != ENOENT && errno != ENOTDIR)
            return FileStatus::Offline;
        if (!belowGone) {
            last.gone = path;
            // The nearest folder above it that is there says which file system the path is on
            // now: its own, and the file is gone; or another, such as the folder that a drive is
            // mounted on.
            const QByteArray from = parentOf(path);
            if (from != last.from) {
                last.from = from;
                last.climbGone.clear();
                last.offline = false;
                QByteArray folder = from;
                while (::statx(AT_FDCWD, folder.constData(), AT_NO_AUTOMOUNT, StatusMask, &last.found) != 0) {
                    if ((errno != ENOENT && errno != ENOTDIR) || folder == "/") {
                        last.offline = true;
                        break;
                    }
                    last.climbGone = folder;
                    folder = parentOf(folder);
                }
            }
            if (last.offline) {
                last.gone.clear();
                last.climbGone.clear();
            }
        }
        if (!id)
            return FileStatus::Missing;
        if (last.offline)
            return FileStatus::Offline;
        sx = last.found;
        if (sameFileSystem(*id, sx, mounts))
            return FileStatus::Missing;
        return mountedElsewhere(*id, mounts) ? FileStatus::Missing : FileStatus::Offline;
    }
    if (!id)
        return FileStatus::Present;
    if (!sameFileSystem(*id, sx, mounts)) {
        // Another file system at the file's place: the empty folder that its own is mounted on, or
        // another drive mounted there.
        return mountedElsewhere(*id, mounts) ? FileStatus::Replaced : FileStatus::Offline;
    }
    if (sx.stx_ino != id->inode || S_ISDIR(sx.stx_mode) != id->folder)
        return FileStatus::Replaced;
    const qint64 modified = qint64(sx.stx_mtime.tv_sec) * 1000000000 + sx.stx_mtime.tv_nsec;
    if (qint64(sx.stx_size) == id->size && modified == id->modifiedNs)
        return FileStatus::Present;
    // The same number with another size or time may be another file's now: a file deleted and its
    // number given to a new one, or another file system on the same device. The handle tells,
    // where one was stored. (With the same size and time to the nanosecond as well, it is taken for
    // ours without that look, which would cost every present file a second call.)
    if (!id->handle.isEmpty()) {
        const QByteArray handle = fileHandleAt(AT_FDCWD, path.constData());
        if (!handle.isEmpty() && handle != id->handle)
            return FileStatus::Replaced;
    }
    return FileStatus::Changed;
}

} // namespace

DescribedFiles packedFileStatuses(Database& db)
{
    DescribedFiles files;
    {
        // Full paths are the keys from "/" up to, not including, "0", the character after it; each
        // one's identity is a seek by its record.
        Statement& d = db.cached(R"(SELECT d."File Name", d."Description", d."Date Created", i."Volume", i."Device",
              i."Mount Point", i."Inode", i."Handle", i."Size", i."Modified", i."Folder"
            FROM Descriptions d LEFT JOIN Identities i ON i."Record" = d.rowid
            WHERE )" BW_KEY_OF("d.\"File Name\"") " >= '/' AND " BW_KEY_OF(
            "d.\"File Name\"") " < '0' ORDER BY " BW_KEY_OF("d.\"File Name\""));
        StatementReset resetD(d);
        while (d.step()) {
            std::optional<QByteArrayView> description;
            if (!d.isNull(1))
                description = d.utf8(1);
            files.add(d.utf8(0), description, d.utf8(2), identityFromColumns(d, 3));
        }
    }
    const std::shared_ptr<const MountTable> mounts = MountSource::current().table();
    // Each look is one system call that waits on the file system, not on the processor: a few
    // threads share them, in slices of the list, and 100,000 paths take a fraction of the time.
    auto look = [&](size_t first, size_t end) {
        LastClimb last;
        for (size_t i = first; i < end; ++i) {
            const QByteArrayView key = files.keyUtf8(i);
            // The key is followed by a NUL where the list keeps it.
            files.setStatus(
                i, statusOf(QByteArray::fromRawData(key.data(), key.size()), files.identity(i), *mounts, last));
        }
    };
    constexpr size_t PerThread = 4096;
    const size_t threads = std::clamp<size_t>(files.size() / PerThread, 1, size_t(workThreads()));
    const size_t slice = (files.size() + threads - 1) / threads;
    runOnThreads(int(threads), [&](int t) {
        look(std::min(files.size(), size_t(t) * slice), std::min(files.size(), (size_t(t) + 1) * slice));
    });
    std::vector<size_t> refresh;
    for (size_t i = 0; i < files.size(); ++i) {
        const FileStatus s = files.status(i);
        if (s == FileStatus::Changed || s == FileStatus::Replaced || (s == FileStatus::Present && !files.identity(i)))
            refresh.push_back(i);
    }
    if (!refresh.empty()) {
        // The refresh serves the next look. A store that cannot be written now (read-only, or busy
        // past its timeout) still gets its statuses, which are right without it.
        try {
            Transaction t(db);
            for (size_t i : refresh) {
                const QByteArrayView key = files.keyUtf8(i);
                if (const std::optional<FileIdentity> id = readFileIdentity(QByteArray(key.data(), key.size())))
                    recordIdentity(db, files.key(i), *id);
            }
            t.commit();
        } catch (const AppError& e) {
            const int primary = e.number & 0xff;
            if (primary != SQLITE_READONLY && primary != SQLITE_BUSY)
                throw;
        }
    }
    return files;
}

std::vector<DescribedFile> describedFileStatuses(Database& db)
{
    const DescribedFiles packed = packedFileStatuses(db);
    std::vector<DescribedFile> files;
    files.reserve(packed.size());
    for (size_t i = 0; i < packed.size(); ++i) {
        const FileIdentity* id = packed.identity(i);
        files.push_back({packed.key(i), packed.description(i), packed.dateCreated(i), packed.status(i),
            id ? std::optional<FileIdentity>(*id) : std::nullopt});
    }
    return files;
}

const char* fileStatusName(FileStatus status)
{
    switch (status) {
    case FileStatus::Present:
        return "present";
    case FileStatus::Changed:
        return "changed";
    case FileStatus::Replaced:
        return "replaced";
    case FileStatus::Offline:
        return "offline";
    case FileStatus::Missing:
        return "missing";
    }
    return "";
}

} // namespace bw
