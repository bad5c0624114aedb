#include "DriveList.h"

#include "platform/MountSource.h"
#include "platform/MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <sys/stat.h>

namespace bw {

namespace {

bool isNetworkFileSystem(QByteArrayView type)
{
    static const char* const network[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs",
        "fuse.glusterfs", "9p", "fuse.sshfs", "sshfs", "davfs", "fuse.davfs2", "fuse.rclone", "lustre", "ocfs2"};
    for (const char* n : network) {
        if (type == QByteArrayView(n))
            return true;
    }
    return false;
}

bool holds(const QByteArray& mountPoint, const QByteArray& path)
{
    if (mountPoint == "/")
        return path.startsWith('/');
    return path == mountPoint || path.startsWith(mountPoint + '/');
}

// Labels come from udev's /dev/disk/by-label, whose link names escape unsafe bytes as \xNN.
QHash<QString, QString> labelsByDevice()
{
    QHash<QString, QString> labels;
    const QDir byLabel(QStringLiteral("/dev/disk/by-label"));
    for (const QFileInfo& link : byLabel.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QByteArray raw = QFile::encodeName(link.fileName());
        QByteArray label;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            bool ok = false;
            if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
                const char c = char(raw.mid(i + 2, 2).toInt(&ok, 16));
                if (ok) {
                    label += c;
                    i += 3;
                }
            }
            if (!ok)
                label += raw[i];
        }
        labels.insert(link.canonicalFilePath(), QString::fromUtf8(label));
    }
    return labels;
}

class MountTableDriveSource final : public DriveSource {
public:
    DriveList driveList() override
    {
        const std::shared_ptr<const MountTable> table = MountSource::current().table();
        const QHash<QString, QString> labels = labelsByDevice();
        const QByteArray home = QFile::encodeName(QDir(QDir::homePath()).canonicalPath());
        return driveListFromMountTable(
            *table, home,
            [&labels](const QByteArray& device, const QByteArray& mountPoint) {
                struct stat st;
                if (::stat(device.constData(), &st) != 0 || !S_ISBLK(st.st_mode))
                    return QString();
                // A file bind-mounted from a disk (as containers do for /etc/hosts) is no drive.
                if (::stat(mountPoint.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
                    return QString();
                const QString path = QFile::decodeName(device);
                const QString canonical = QFileInfo(path).canonicalFilePath();
                if (const auto label = labels.constFind(canonical); label != labels.constEnd() && !label->isEmpty())
                    return *label;
                // /dev/disk/by-uuid/... names nothing a person knows; the device it links to does.
                const QString named = path.startsWith(QLatin1String("/dev/disk/")) ? canonical : path;
                return named.mid(named.lastIndexOf(QLatin1Char('/')) + 1);
            },
            mountPointOf(home));
    }
};

} // namespace

template <> DriveSource& Seam<DriveSource>::fallback()
{
    static MountTableDriveSource mountTable;
    return mountTable;
}

DriveList driveListFromMountTable(const MountTable& table, const QByteArray& home,
    const std::function<QString(const QByteArray& device, const QByteArray& mountPoint)>& blockDeviceName,
    const QByteArray& homeMountPoint)
{
    using Mount = MountTable::Mount;
    const std::vector<Mount>& mounts = table.mounts();
    QByteArray homeRoot = homeMountPoint;
    if (homeRoot.isEmpty()) {
        for (const Mount& m : mounts) {
            if (holds(m.mountPoint, home) && m.mountPoint.size() > homeRoot.size())
                homeRoot = m.mountPoint;
        }
    }
    auto mustStay = [&](const QByteArray& mountPoint) { return mountPoint == "/" || mountPoint == homeRoot; };
    // What the brackets show for a kept file system of another kind: its source, as a block
    // device's name is shown.
    auto keptEntry = [](const QByteArray& mountPoint, const QByteArray& source) {
        const QByteArray name = source.startsWith("/dev/") ? source.mid(source.lastIndexOf('/') + 1) : source;
        return DriveEntry{QFile::decodeName(mountPoint) + QLatin1String(" [")
                + (name.isEmpty() ? QStringLiteral("local") : QFile::decodeName(name)) + QLatin1Char(']'),
            mountPoint, true};
    };

    DriveList list;
    for (const Mount& m : mounts) {
        DriveEntry entry;
        entry.root = m.mountPoint;
        entry.text = QFile::decodeName(m.mountPoint);
        if (isNetworkFileSystem(m.type)) {
            entry.hardDrive = false;
        } else if (const QString name = blockDeviceName(m.source, m.mountPoint); !name.isNull()) {
            entry.hardDrive = true;
            entry.text += QLatin1String(" [") + name + QLatin1Char(']');
        } else if (mustStay(m.mountPoint)) {
            entry = keptEntry(m.mountPoint, m.source);
        } else {
            continue;
        }
        auto same = std::find_if(
            list.entries.begin(), list.entries.end(), [&](const DriveEntry& e) { return e.root == m.mountPoint; });
        if (same != list.entries.end())
            *same = std::move(entry);
        else
            list.entries.push_back(std::move(entry));
    }
    // Without a line for them (no table can be read in a chroot without /proc).
    auto listed = [&](const QByteArray& root) {
        return std::any_of(
            list.entries.begin(), list.entries.end(), [&](const DriveEntry& e) { return e.root == root; });
    };
    if (!listed("/"))
        list.entries.insert(list.entries.begin(), keptEntry("/", {}));
    if (!homeRoot.isEmpty() && !listed(homeRoot))
        list.entries.push_back(keptEntry(homeRoot, {}));

    qsizetype closest = -1;
    for (size_t i = 0; i < list.entries.size(); ++i) {
        const QByteArray& root = list.entries[i].root;
        if (holds(root, home) && root.size() > closest) {
            closest = root.size();
            list.homeIndex = int(i);
        }
    }
    if (list.homeIndex < 0 && !list.entries.empty())
        list.homeIndex = 0;
    return list;
}

QByteArray mountPointOf(const QByteArray& path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0)
        return {};
    QByteArray at = path;
    while (at != "/") {
        const qsizetype slash = at.lastIndexOf('/');
        const QByteArray parent = slash <= 0 ? QByteArray("/") : at.left(slash);
        struct stat up;
        if (::stat(parent.constData(), &up) != 0 || up.st_dev != st.st_dev)
            break;
        at = parent;
    }
    return at;
}

} // namespace bw
