#include "FileStatus.h"

#include "platform/MountTable.h"
#include "store/Database.h"
#include "store/Identities.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace bw {

namespace {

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
        // Full paths are the keys from "/" up to, not including, "0", the character after it.
        Statement& s = db.cached(R"(SELECT d."File Name", d."Description", d."Date Created", i."Volume", i."Device",
              i."Mount Point", i."Inode", i."Handle", i."Size", i."Modified", i."Folder"
            FROM Descriptions AS d LEFT JOIN Identities AS i ON i."File Name" = d."File Name"
            WHERE d."File Name" >= '/' AND d."File Name" < '0' ORDER BY d."File Name")");
        StatementReset reset(s);
        while (s.step()) {
            DescribedFile f;
            f.key = s.text(0);
            if (!s.isNull(1))
                f.description = s.text(1);
            f.dateCreated = s.text(2);
            f.identity = identityFromColumns(s, 3);
            files.push_back(std::move(f));
        }
    }
    const std::shared_ptr<const MountTable> mounts = MountTable::current();
    std::vector<const DescribedFile*> refresh;
    for (DescribedFile& f : files) {
        f.status = statusOf(QFile::encodeName(f.key), f.identity, *mounts);
        if (f.status == FileStatus::Changed || f.status == FileStatus::Replaced
            || (f.status == FileStatus::Present && !f.identity))
            refresh.push_back(&f);
    }
    if (!refresh.empty()) {
        Transaction t(db);
        for (const DescribedFile* f : refresh) {
            if (const std::optional<FileIdentity> id = readFileIdentity(QFile::encodeName(f->key)))
                recordIdentity(db, f->key, *id);
        }
        t.commit();
    }
    return files;
}

} // namespace bw
