#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace bw {

class MountTable;

// A mounted drive or share whose descript.ion files hold notes that the open store does not have
// (another machine, or another program, wrote them).
struct DriveNotes {
    QByteArray mountPoint;
    QByteArray key; // its volume identity, else "mount:" and its mount point
    qsizetype unknown = 0; // lines that an import from it would add or change
    qsizetype files = 0;
    bool complete = true; // false: the drive was larger than the look, and holds more than this
    bool told = false; // the window has said so for the files as they are now
};

// Whether notes written elsewhere may come in on the mount: a removable disk, a network share, or a
// file system that keeps no comments (FAT, exFAT, NTFS), which is how sticks and cards come.
bool mayCarryNotesFromElsewhere(const MountTable& mounts, const QByteArray& mountPoint);

// The drives of `mounts` that may carry notes from elsewhere, whose descript.ion files hold notes
// that the open store lacks. The file `cachePath` keeps the last look at each drive (a line each):
// a drive looked at since it was mounted, with the store unchanged since, is not looked at again;
// else it is walked, at most `maxFolders` folders into its tree, and the descript.ion files found
// are read only when they, or the store, changed since the last look. The file also keeps whether
// the window has told of them. Notes that another program of this machine writes onto a drive
// while it stays mounted are therefore seen at its next mount, or once the store changes.
std::vector<DriveNotes> drivesWithUnknownNotes(
    const MountTable& mounts, const QString& cachePath, qsizetype maxFolders);
// The window has told the user of `drives`: not again until their files change.
void markDriveNotesTold(const QString& cachePath, const std::vector<DriveNotes>& drives);
// The file that keeps those looks for the store at storePath, in the user's cache folder.
QString driveNotesPathOf(const QString& storePath);

// What the user hears of one drive, in the same words from blurb and the window.
QString driveNotesText(const DriveNotes& drive);

// How far a look at one drive goes.
inline constexpr qsizetype DriveNotesMaxFolders = 2000;

} // namespace bw
