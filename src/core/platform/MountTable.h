#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <memory>
#include <vector>

namespace bw {

struct FileIdentity;
struct VolumeFacts;

// The mounted file systems, as /proc/self/mountinfo lists them, each with its volume identity
// (platform/VolumeIdentity.h): the one reader of the kernel's mount tables, for the identities of
// described files and for the finder's drive list.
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
        // What the file system is known by wherever it is mounted (volumeIdentity()): its UUID,
        // a share's server and share, or its label and size; empty when it has none of them.
        QByteArray volume;
        bool removable = false; // on a disk that the system says is removable
    };

    // The table in the format of /proc/self/mountinfo; factsOf(mount) tells what the mount's file
    // system says of itself (nothing when it is empty).
    static MountTable fromMountInfo(QByteArrayView text, const std::function<VolumeFacts(const Mount&)>& factsOf);
    // The mount points alone of a table in that format, in its order: for a caller that only
    // needs to know whether a path is below a mount, read without building the table.
    static std::vector<QByteArray> mountPointsOf(QByteArrayView text);
    // The table of this process now. It is read again only when the system says that it changed
    // (poll on mountinfo), so calling this per file costs one poll. Thread-safe.
    static std::shared_ptr<const MountTable> current();

    const std::vector<Mount>& mounts() const { return m_mounts; }
    const Mount* byId(int id) const;
    // The mount that is visible at mountPoint now (the last one mounted there), or null.
    const Mount* at(const QByteArray& mountPoint) const;
    // The mount that the absolute path `path` lies on, by the text of the path (the one with the
    // longest mount point that holds it), or null.
    const Mount* holding(const QByteArray& path) const;
    // Whether the file system of `identity` is mounted now, anywhere. Without a volume, one is taken
    // to be mounted when anything is mounted where it was, since a network share or a tmpfs gets
    // other device numbers at each mount.
    bool isMounted(const FileIdentity& identity) const;
    // Where the file system of `identity` is mounted now (the mount point), or an empty text.
    QByteArray mountPointOf(const FileIdentity& identity) const;

private:
    std::vector<Mount> m_mounts;
};

// Whether file systems of `type` are of the kinds that sticks and cards carry, which hold no
// comments (FAT, exFAT, NTFS, through the kernel or FUSE).
bool keepsNoComments(const QByteArray& type);
// Whether the whole of a stick, a card or another removable drive is seen at `m`: its disk says
// it is removable, or its file system is one that keepsNoComments. Not a network share.
bool showsRemovableDrive(const MountTable::Mount& m);

} // namespace bw
