#pragma once

#include <QByteArray>
#include <QHash>

#include <optional>

namespace bw {

class MountTable;

// What a mounted file system tells of itself that stays the same wherever, and on whichever
// machine, it is mounted.
struct VolumeFacts {
    QByteArray uuid; // as udev names it: lower-case hex with dashes, "ABCD-1234" for FAT
    QByteArray label;
    quint64 size = 0; // of its device, in bytes
    bool removable = false; // its disk says so (a USB stick, a card)
};

// The one rule for what a file system is known by, for the identities of described files, the
// drives whose descriptions follow them to a new mount point, and the drive roots of a sync folder:
//  - its UUID, where it has one;
//  - for a network share, which has none, "share:" and the server and share (or export) as its
//    source names them ("share://server/name", "share:server:/export");
//  - else "label:" + its label + ":" + the size of its device in bytes, where it has both;
//  - else nothing: it is known only by where it is mounted, as before.
QByteArray volumeIdentity(const QByteArray& type, const QByteArray& source, const VolumeFacts& facts);

// What this system can tell of its mounted file systems, read once for a reading of the mount table.
// The UUID and the label come from udev's names (/dev/disk/by-uuid, /dev/disk/by-label) and, where
// udev names none (a container, a system without udev), from the file system itself through the
// kernel (FS_IOC_GETFSUUID, FS_IOC_GETFSLABEL on its mount point: ext4, XFS, btrfs); the size is the
// device's, from sysfs. Only file systems on a block device are asked, and never through FUSE:
// opening the mount point of a share or a FUSE file system may hang on a server that has gone.
class SystemVolumeFacts {
public:
    SystemVolumeFacts();
    VolumeFacts of(int mountId, quint64 device, const QByteArray& type, const QByteArray& mountPoint) const;

private:
    QHash<quint64, QByteArray> m_uuids; // device -> udev's name
    QHash<quint64, QByteArray> m_labels;
};

// A path as a place on its volume: the volume's identity, where it is mounted now, and the path
// below that in the volume ("" for its root, else beginning with "/"; a bind mount's folder is
// part of it).
struct VolumePlace {
    QByteArray volume;
    QByteArray mountPoint;
    QByteArray inside;
};

// The place of the absolute path `path` on the volume that the mount table puts it on (the mount
// with the longest mount point that holds it), by the text of the path: the file need not exist.
// nullopt when that volume has no identity.
std::optional<VolumePlace> volumePlaceOf(const MountTable& mounts, const QByteArray& path);
// Where the place `inside` of `volume` is now (a mount of the whole volume preferred, else a bind
// mount of a folder that holds it); empty when the volume is not mounted, or no mount shows it.
QByteArray pathOnVolume(const MountTable& mounts, const QByteArray& volume, const QByteArray& inside);

} // namespace bw
