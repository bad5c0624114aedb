#pragma once

#include "platform/Seam.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace bw {

class MountTable;

// One entry of the finder's drive list: a mounted file system.
struct DriveEntry {
    // What the list shows: the mount point, and for a file system on a block device (a "hard
    // drive") " [" + its label or device name + "]".
    QString text;
    // Where a search of the drive starts: the mount point's bytes.
    QByteArray root;
    // On a block device: "All Hard Drives" searches it.
    bool hardDrive = false;
};

struct DriveList {
    std::vector<DriveEntry> entries;
    // The entry of the file system that holds the home folder, which the finder selects by
    // default; -1 only for an empty list.
    int homeIndex = -1;
};

// Where the finder's drive list comes from. The program uses the mount table; tests install a
// source whose entries are fixture folders.
class DriveSource : public Seam<DriveSource> {
public:
    virtual ~DriveSource() = default;
    virtual DriveList driveList() = 0;
};

// The fallback reads the mount table.
template <> DriveSource& Seam<DriveSource>::fallback();

// The drive list of a mount table, in its order. File systems
// on block devices become hard drives, network file systems plain entries, and every other kind
// (proc, sysfs, tmpfs, overlay, squashfs, ...) is left out. blockDeviceName(device, mountPoint)
// tells whether the device is a block device mounted on a folder, and gives the text for the
// brackets (its label, else its name); a null text means it is not. A mount point mounted over
// keeps its place and shows what is mounted last. home selects the entry whose mount point holds
// it most closely.
// The file systems of the root and of the home folder are always there, whatever their kind (an
// overlay root in a container, ZFS, a tmpfs home, or no readable table at all in a chroot): the
// finder would otherwise have nothing to search. Unless they are network file systems, which keep
// their plain entry, they count as hard drives, with the mount's source in the brackets. homeMountPoint is the mount
// point of the home folder's file system; empty, the table's closest mount point is taken.
DriveList driveListFromMountTable(const MountTable& table, const QByteArray& home,
    const std::function<QString(const QByteArray& device, const QByteArray& mountPoint)>& blockDeviceName,
    const QByteArray& homeMountPoint = {});

// The mount point of the file system that holds `path`: the highest folder above it on the same
// device. Needs no mount table.
QByteArray mountPointOf(const QByteArray& path);

} // namespace bw
