#include "VolumeIdentity.h"

#include "MountTable.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace bw {

namespace {

// Linux 6.5; older headers lack it.
struct KernelFsUuid {
    quint8 length;
    quint8 uuid[16];
};
constexpr unsigned long GetFsUuid = _IOR(0x15, 0, KernelFsUuid);

// The network file systems whose source names a server and a share (or an export) of it.
bool isShareType(const QByteArray& type)
{
    return type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3" || type == "smbfs"
        || type == "fuse.sshfs";
}

// udev writes a blank, a slash and other such characters of a label as "\x20".
QByteArray decodeUdevName(const QByteArray& name)
{
    QByteArray out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            bool ok = false;
            const int c = name.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += char(c);
                i += 3;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

// The names udev gives in `folder` (/dev/disk/by-uuid/, /dev/disk/by-label/), by the device that
// each links to.
QHash<quint64, QByteArray> udevNames(const QByteArray& folder)
{
    QHash<quint64, QByteArray> names;
    const QDir dir(QString::fromLatin1(folder));
    for (const QString& name : dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        struct stat st;
        const QByteArray link = folder + QFile::encodeName(name);
        if (::stat(link.constData(), &st) == 0 && S_ISBLK(st.st_mode))
            names.insert(quint64(st.st_rdev), decodeUdevName(QFile::encodeName(name)));
    }
    return names;
}

// A line of sysfs; nothing where there is no such file (a file system on no block device). Asked
// of every mount at each reading of the table, so it costs one failed open there, and no more.
std::optional<QByteArray> readSysLine(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n < 0)
        return std::nullopt;
    return QByteArray(buffer, qsizetype(n)).trimmed();
}

QByteArray uuidText(const quint8* bytes)
{
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(bytes), 16).toHex();
    if (hex == QByteArray(32, '0'))
        return {};
    return hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' + hex.mid(20);
}

// The file system's own UUID and label, asked of the kernel through its mount point; only when
// what opens there is that mount (another may have been mounted over it).
void askKernel(int mountId, const QByteArray& mountPoint, VolumeFacts& facts)
{
    const int fd = ::open(mountPoint.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID)
        && int(sx.stx_mnt_id) == mountId) {
        KernelFsUuid uuid{};
        if (facts.uuid.isEmpty() && ::ioctl(fd, GetFsUuid, &uuid) == 0 && uuid.length == 16)
            facts.uuid = uuidText(uuid.uuid);
        char label[FSLABEL_MAX + 1] = {};
        if (facts.label.isEmpty() && ::ioctl(fd, FS_IOC_GETFSLABEL, label) == 0)
            facts.label = QByteArray(label, qsizetype(::strnlen(label, FSLABEL_MAX)));
    }
    ::close(fd);
}

} // namespace

QByteArray volumeIdentity(const QByteArray& type, const QByteArray& source, const VolumeFacts& facts)
{
    if (!facts.uuid.isEmpty())
        return facts.uuid;
    if (isShareType(type) && !source.isEmpty())
        return "share:" + source;
    if (!facts.label.isEmpty() && facts.size > 0)
        return "label:" + facts.label + ':' + QByteArray::number(facts.size);
    return {};
}

SystemVolumeFacts::SystemVolumeFacts()
    : m_uuids(udevNames("/dev/disk/by-uuid/"))
    , m_labels(udevNames("/dev/disk/by-label/"))
{
}

VolumeFacts SystemVolumeFacts::of(
    int mountId, quint64 device, const QByteArray& type, const QByteArray& mountPoint) const
{
    VolumeFacts facts;
    // Anonymous device numbers (tmpfs, proc, shares, most FUSE mounts) name no block device.
    if (major(dev_t(device)) == 0)
        return facts;
    const QByteArray sys
        = "/sys/dev/block/" + QByteArray::number(major(dev_t(device))) + ':' + QByteArray::number(minor(dev_t(device)));
    const std::optional<QByteArray> sectors = readSysLine(sys + "/size");
    if (!sectors)
        return facts;
    facts.uuid = m_uuids.value(device);
    facts.label = m_labels.value(device);
    facts.size = sectors->toULongLong() * 512;
    // A partition's disk is the folder above it.
    for (const char* removable : {"/removable", "/../removable"}) {
        if (const std::optional<QByteArray> flag = readSysLine(sys + removable)) {
            facts.removable = *flag == "1";
            break;
        }
    }
    // A FUSE daemon on a disk (fuseblk) answers for itself, and may hang.
    if ((facts.uuid.isEmpty() || facts.label.isEmpty()) && !type.startsWith("fuse"))
        askKernel(mountId, mountPoint, facts);
    return facts;
}

std::optional<VolumePlace> volumePlaceOf(const MountTable& mounts, const QByteArray& path)
{
    const MountTable::Mount* best = mounts.holding(path);
    if (!best || best->volume.isEmpty())
        return std::nullopt;
    const QByteArray rest = best->mountPoint == "/" ? path.mid(1) : path.mid(best->mountPoint.size() + 1);
    QByteArray inside = best->root == "/" ? QByteArray() : best->root;
    if (!rest.isEmpty())
        inside += '/' + rest;
    return VolumePlace{best->volume, best->mountPoint, inside};
}

QByteArray pathOnVolume(const MountTable& mounts, const QByteArray& volume, const QByteArray& inside)
{
    if (volume.isEmpty())
        return {};
    const MountTable::Mount* bind = nullptr;
    for (const MountTable::Mount& m : mounts.mounts()) {
        if (m.volume != volume)
            continue;
        if (m.root == "/")
            return m.mountPoint == "/" && !inside.isEmpty() ? inside : m.mountPoint + inside;
        if (!bind && inside.startsWith(m.root) && (inside.size() == m.root.size() || inside[m.root.size()] == '/'))
            bind = &m;
    }
    return bind ? bind->mountPoint + inside.mid(bind->root.size()) : QByteArray();
}

} // namespace bw
