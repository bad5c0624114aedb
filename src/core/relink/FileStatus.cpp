#include "FileStatus.h"

#include "AppError.h"
#include "platform/MountTable.h"
#include "platform/WorkThreads.h"
#include "store/Database.h"
#include "store/Identities.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace bw {

namespace {

// SQLite's NOCASE order: bytes compared with ASCII letters folded, then the shorter first.
int compareNoCase(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype k = 0; k < n; ++k) {
        unsigned char x = static_cast<unsigned char>(a[k]);
        unsigned char y = static_cast<unsigned char>(b[k]);
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

FileStatus statusOf(const QByteArray& path, const std::optional<FileIdentity>& id, const MountTable& mounts)
{
    struct statx sx;
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
            STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_MNT_ID, &sx)
        != 0) {
        // Only "nothing there" is missing; a folder on the way that cannot be searched, or a share
        // that does not answer, says nothing about the file.
        if (errno != ENOENT && errno != ENOTDIR)
            return FileStatus::Offline;
        return id && !mounts.isMounted(*id) ? FileStatus::Offline : FileStatus::Missing;
    }
    if (!id)
        return FileStatus::Present;
    bool sameVolume = quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor)) == id->device;
    if (!sameVolume && !id->volume.isEmpty() && (sx.stx_mask & STATX_MNT_ID)) {
        // A drive plugged in again may get other device numbers; its UUID stays.
        const MountTable::Mount* m = mounts.byId(int(sx.stx_mnt_id));
        sameVolume = m && m->uuid == id->volume;
    }
    if (!sameVolume && !mounts.isMounted(*id))
        return FileStatus::Offline; // the empty folder that the file system is mounted on
    if (!sameVolume || sx.stx_ino != id->inode || S_ISDIR(sx.stx_mode) != id->folder)
        return FileStatus::Replaced;
    const qint64 modified = qint64(sx.stx_mtime.tv_sec) * 1000000000 + sx.stx_mtime.tv_nsec;
    if (qint64(sx.stx_size) != id->size || modified != id->modifiedNs)
        return FileStatus::Changed;
    return FileStatus::Present;
}

} // namespace

std::vector<DescribedFile> describedFileStatuses(Database& db)
{
    std::vector<DescribedFile> files;
    {
        // Both tables in key order, side by side: a join would look each key up in Identities, and
        // comparing long paths case-blind down the tree is most of what it costs. Full paths are the
        // keys from "/" up to, not including, "0", the character after it.
        Statement& d = db.cached(R"(SELECT "File Name", "Description", "Date Created" FROM Descriptions
            WHERE "File Name" >= '/' AND "File Name" < '0' ORDER BY "File Name")");
        Statement& i = db.cached(R"(SELECT "File Name", "Volume", "Device", "Mount Point", "Inode", "Handle", "Size",
              "Modified", "Folder" FROM Identities
            WHERE "File Name" >= '/' AND "File Name" < '0' ORDER BY "File Name")");
        StatementReset resetD(d);
        StatementReset resetI(i);
        bool more = i.step();
        QByteArray mountPoint; // shared by most rows: one copy for all
        while (d.step()) {
            DescribedFile f;
            const QByteArrayView key = d.utf8(0);
            int order = -1;
            while (more && (order = compareNoCase(i.utf8(0), key)) < 0)
                more = i.step();
            if (more && order == 0) {
                f.identity = identityFromColumns(i, 1);
                if (f.identity->mountPoint == mountPoint)
                    f.identity->mountPoint = mountPoint;
                else
                    mountPoint = f.identity->mountPoint;
            }
            f.key = QString::fromUtf8(key);
            if (!d.isNull(1))
                f.description = d.text(1);
            f.dateCreated = d.text(2);
            files.push_back(std::move(f));
        }
    }
    const std::shared_ptr<const MountTable> mounts = MountTable::current();
    // Each look is one system call that waits on the file system, not on the processor: a few
    // threads share them, in slices of the list, and 100,000 paths take a fraction of the time.
    auto look = [&](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i)
            files[i].status = statusOf(QFile::encodeName(files[i].key), files[i].identity, *mounts);
    };
    constexpr size_t PerThread = 4096;
    const size_t threads = std::clamp<size_t>(files.size() / PerThread, 1, size_t(workThreads()));
    const size_t slice = (files.size() + threads - 1) / threads;
    runOnThreads(int(threads), [&](int t) {
        look(std::min(files.size(), size_t(t) * slice), std::min(files.size(), (size_t(t) + 1) * slice));
    });
    std::vector<const DescribedFile*> refresh;
    for (const DescribedFile& f : files) {
        if (f.status == FileStatus::Changed || f.status == FileStatus::Replaced
            || (f.status == FileStatus::Present && !f.identity))
            refresh.push_back(&f);
    }
    if (!refresh.empty()) {
        // The refresh serves the next look. A store that cannot be written now (read-only, or busy
        // past its timeout) still gets its statuses, which are right without it.
        try {
            Transaction t(db);
            for (const DescribedFile* f : refresh) {
                if (const std::optional<FileIdentity> id = readFileIdentity(QFile::encodeName(f->key)))
                    recordIdentity(db, f->key, *id);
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
