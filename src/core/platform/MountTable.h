#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <memory>
#include <vector>

namespace bw {

struct FileIdentity;

// The mounted file systems, as /proc/self/mountinfo lists them, with the UUIDs that
// /dev/disk/by-uuid gives their devices: the one reader of the kernel's mount tables, for the
// identities of described files and for the finder's drive list.
class MountTable {
public:
    struct Mount {
        int id = 0;
        quint64 device = 0;
        QByteArray mountPoint;
        // The folder of the file system that is seen at mountPoint: "/" for the whole of it, a
        // folder inside it for a bind mount.
        QByteArray root;
        QByteArray source;
        QByteArray type;
        // The file system's UUID; for a network share, which has none, "share:" and its server
        // and share as the source names them ("share://server/name", "share:server:/export"), so
        // that it is known wherever it is mounted.
        QByteArray uuid;
    };

    // The table in the format of /proc/self/mountinfo; uuidOf(source) gives the UUID of a mounted
    // device, or an empty text.
    static MountTable fromMountInfo(QByteArrayView text, const std::function<QByteArray(const QByteArray&)>& uuidOf);
    // The table of this process now. It is read again only when the system says that it changed
    // (poll on mountinfo), so calling this per file costs one poll. Thread-safe.
    static std::shared_ptr<const MountTable> current();

    const std::vector<Mount>& mounts() const { return m_mounts; }
    const Mount* byId(int id) const;
    // The mount that is visible at mountPoint now (the last one mounted there), or null.
    const Mount* at(const QByteArray& mountPoint) const;
    // Whether the file system of `identity` is mounted now, anywhere. Without a UUID, one is taken
    // to be mounted when anything is mounted where it was, since a network share or a tmpfs gets
    // other device numbers at each mount.
    bool isMounted(const FileIdentity& identity) const;
    // Where the file system of `identity` is mounted now (the mount point), or an empty text.
    QByteArray mountPointOf(const FileIdentity& identity) const;

private:
    std::vector<Mount> m_mounts;
};

} // namespace bw
