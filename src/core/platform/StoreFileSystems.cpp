#include "StoreFileSystems.h"

#include "MountSource.h"
#include "MountTable.h"

#include <algorithm>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace bw {

namespace {

class KernelStoreFileSystems final : public StoreFileSystems {
public:
    QString networkKind(const QByteArray& folder) override
    {
        struct statfs st;
        if (::statfs(folder.constData(), &st) != 0)
            return QString();
        const QString kind = networkKindOfMagic(static_cast<unsigned long>(st.f_type));
        if (kind != QLatin1String("FUSE"))
            return kind;
        // FUSE over a device or an image of this machine (exFAT, FAT, NTFS) has one mount and
        // the kernel's locks; the others (sshfs, bindfs, a share) may be reached through other
        // mounts too, or from other machines.
        const MountTable::Mount* mount = nullptr;
        const std::shared_ptr<const MountTable> table = MountSource::current().table();
        struct statx sx;
        if (table && ::statx(AT_FDCWD, folder.constData(), 0, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID))
            mount = table->byId(int(sx.stx_mnt_id));
        if (!mount)
            return kind;
        // The drivers of disks that name no device as their source.
        static const QByteArray diskDrivers[]
            = {"fuseblk", "fuse.fusefat", "fuse.exfat", "fuse.ntfs-3g", "fuse.fuse2fs", "fuse.lklfuse"};
        struct stat source;
        if (std::find(std::begin(diskDrivers), std::end(diskDrivers), mount->type) != std::end(diskDrivers)
            || (mount->source.startsWith('/') && ::stat(mount->source.constData(), &source) == 0
                && (S_ISBLK(source.st_mode) || S_ISREG(source.st_mode))))
            return QString();
        return kind + QStringLiteral(", ") + QString::fromUtf8(mount->type);
    }
};

} // namespace

template <> StoreFileSystems& Seam<StoreFileSystems>::fallback()
{
    static KernelStoreFileSystems kernel;
    return kernel;
}

QString networkKindOfMagic(unsigned long magic)
{
    // The magic numbers of linux/magic.h and of the file systems that keep theirs to themselves.
    switch (magic & 0xffffffffUL) {
    case 0x6969UL:
        return QStringLiteral("NFS");
    case 0x517BUL: // smbfs
    case 0xFF534D42UL: // cifs
    case 0xFE534D42UL: // smb3
        return QStringLiteral("SMB/CIFS");
    case 0x65735546UL:
        return QStringLiteral("FUSE");
    case 0x01021997UL:
        return QStringLiteral("9P");
    case 0x00C36400UL:
        return QStringLiteral("Ceph");
    case 0x5346414FUL:
        return QStringLiteral("AFS");
    case 0x73757245UL:
        return QStringLiteral("Coda");
    case 0x0BD00BD0UL:
        return QStringLiteral("Lustre");
    case 0x47504653UL:
        return QStringLiteral("GPFS");
    case 0x564CUL:
        return QStringLiteral("NCP");
    case 0x7461636FUL:
        return QStringLiteral("OCFS2");
    case 0x01161970UL:
        return QStringLiteral("GFS2");
    default:
        return QString();
    }
}

} // namespace bw
