#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace bw {

class Database;
class MountTable;

// A volume (a drive known by its UUID, a share by its server and share) whose descriptions were
// keyed under one mount point and that is mounted at another now.
struct MovedVolume {
    QByteArray volume;
    QByteArray from;
    QByteArray to;
    int rekeyed = 0; // descriptions that took the new mount point
    QString problem; // why they did not (a key taken at the new place), or empty
};

// Follows every volume of `mounts` that the store knows under another mount point: its
// descriptions take the new one in one re-key per volume (one transaction, through the one write
// path, so history and the copies follow), and the identities recorded for it say where it is.
// Nothing moves while something is still mounted at the old place, or while the volume is
// mounted there as well.
//
// What each volume was last seen at is kept in the file `knownPath` (a line "volume<TAB>mount
// point" each, percent-encoded), so that a start with no volume moved costs a look at the mount
// table and that file, and the store is asked only about a volume that moved or was never seen.
// A volume whose re-key failed is asked about again at the next start. The file is a cache: lost,
// it costs one look at the store per volume.
std::vector<MovedVolume> followMovedVolumes(Database& db, const MountTable& mounts, const QString& knownPath);

// The moves that followMovedVolumes would make now, found without writing anything, for a
// connection that cannot write (a read-only store, the service): each with `problem` set to
// `why`. One read of the store's identities.
std::vector<MovedVolume> pendingMovedVolumes(Database& db, const MountTable& mounts, const QString& why);
// Where the description of `path` would be while the moves that did not happen are pending: the
// same place under each mount point its drive had before, in the order of `moves`; those that
// did happen (no problem) are left out, since their keys are where the drive is.
std::vector<QString> formerKeysOf(const std::vector<MovedVolume>& moves, const QString& path);

// What the user hears of one move, in the same words from blurb and from the window: how many
// descriptions followed their drive from where to where, or why they stayed.
QString movedVolumeText(const MovedVolume& moved);

// The file that followMovedVolumes keeps for the store at storePath, in the user's cache folder
// ($XDG_CACHE_HOME/blurbwise/volumes-<hash of the store's path>): nothing is added beside the store,
// and a portable store on a stick has one per machine and mount point, each made at its first open.
QString knownVolumesPathOf(const QString& storePath);

} // namespace bw
