#include "DriveNotes.h"

#include "AppError.h"
#include "exchange/DescriptIonFolders.h"
#include "platform/FileOps.h"
#include "platform/MountTable.h"
#include "platform/XdgFolders.h"
#include "store/Database.h"
#include "store/Store.h"

#include <QFile>

#include <map>
#include <set>

namespace bw {

namespace {

constexpr qint64 MaxCacheFile = 1 << 20;

// What the last look at one drive found.
struct Look {
    QByteArray mounting; // which mount of the drive was looked at (mountingOf)
    QByteArray filesSignature;
    qint64 revision = 0; // the store's latest revision then
    qsizetype unknown = 0;
    qsizetype files = 0;
    bool complete = true;
    bool told = false;
};

std::map<QByteArray, Look> readLooks(const QString& path)
{
    std::map<QByteArray, Look> looks;
    const std::optional<QByteArray> text = readRegularFile(QFile::encodeName(path), MaxCacheFile);
    if (!text)
        return looks;
    for (const QByteArray& line : text->split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() != 8)
            continue;
        looks[QByteArray::fromPercentEncoding(f[0])]
            = {f[1], f[2], f[3].toLongLong(), f[4].toLongLong(), f[5].toLongLong(), f[6] == "1", f[7] == "1"};
    }
    return looks;
}

// Written whole or not at all; a file that cannot be written costs a reading of the drives' files
// next time.
void writeLooks(const QString& path, const std::map<QByteArray, Look>& looks)
{
    QByteArray text;
    for (const auto& [key, l] : looks)
        text += key.toPercentEncoding() + '\t' + l.mounting + '\t' + l.filesSignature + '\t'
            + QByteArray::number(l.revision) + '\t' + QByteArray::number(l.unknown) + '\t' + QByteArray::number(l.files)
            + '\t' + (l.complete ? "1" : "0") + '\t' + (l.told ? "1" : "0") + '\n';
    writeCacheFile(path, text);
}

// Every write appends a revision: a store that took notes in since the last look has another one.
qint64 latestRevision()
{
    try {
        return dbDescriptions->scalar(R"(SELECT coalesce(max("Revision"), 0) FROM Revisions)").toLongLong();
    } catch (const AppError&) {
        return -1;
    }
}

// One mount of a drive, from its mounting to its unmounting: the boot and the kernel's number
// for the mount. While it lasts, what is on the drive changes only through this machine.
QByteArray mountingOf(const MountTable::Mount& m)
{
    static const QByteArray boot
        = readRegularFile("/proc/sys/kernel/random/boot_id", 64).value_or(QByteArray()).trimmed();
    return boot + '/' + QByteArray::number(m.id);
}

QByteArray keyOf(const MountTable::Mount& m)
{
    return m.volume.isEmpty() ? "mount:" + m.mountPoint : m.volume;
}

} // namespace

bool mayCarryNotesFromElsewhere(const MountTable& mounts, const QByteArray& mountPoint)
{
    const MountTable::Mount* m = mounts.at(mountPoint);
    return m && (showsRemovableDrive(*m) || (m->root == "/" && m->volume.startsWith("share:")));
}

std::vector<DriveNotes> drivesWithUnknownNotes(const MountTable& mounts, const QString& cachePath, qsizetype maxFolders)
{
    std::vector<DriveNotes> found;
    std::map<QByteArray, Look> looks = readLooks(cachePath);
    bool changed = false;
    std::set<QByteArray> seen;
    std::optional<qint64> revision;
    for (const MountTable::Mount& m : mounts.mounts()) {
        // The mount that shows at its place, once for each drive.
        if (mounts.at(m.mountPoint) != &m || !mayCarryNotesFromElsewhere(mounts, m.mountPoint)
            || !seen.insert(keyOf(m)).second)
            continue;
        if (!revision)
            revision = latestRevision();
        const QByteArray key = keyOf(m);
        const QByteArray mounting = mountingOf(m);
        const auto earlier = looks.find(key);
        const bool same = earlier != looks.end() && earlier->second.revision == *revision;
        Look look;
        if (same && earlier->second.mounting == mounting) {
            // Looked at since it was mounted, and the store has not changed since: nothing to walk.
            look = earlier->second;
        } else {
            const DescriptIonNotesSeen now = lookAtDescriptIonNotes(QFile::decodeName(m.mountPoint), maxFolders,
                [&](const QByteArray& signature) { return !same || earlier->second.filesSignature != signature; });
            const bool sameFiles = earlier != looks.end() && earlier->second.filesSignature == now.filesSignature;
            if (same && sameFiles)
                look = earlier->second;
            else
                look = {mounting, now.filesSignature, *revision, now.unknown, now.files, now.complete,
                    sameFiles && earlier->second.told};
            look.mounting = mounting;
            looks[key] = look;
            changed = true;
        }
        if (look.unknown > 0)
            found.push_back({m.mountPoint, key, look.unknown, look.files, look.complete, look.told});
    }
    if (changed)
        writeLooks(cachePath, looks);
    return found;
}

void markDriveNotesTold(const QString& cachePath, const std::vector<DriveNotes>& drives)
{
    std::map<QByteArray, Look> looks = readLooks(cachePath);
    for (const DriveNotes& d : drives) {
        if (const auto it = looks.find(d.key); it != looks.end())
            it->second.told = true;
    }
    writeLooks(cachePath, looks);
}

QString driveNotesPathOf(const QString& storePath)
{
    return storeCacheFile(storePath, QStringLiteral("drive-notes"));
}

QString driveNotesText(const DriveNotes& drive)
{
    return QStringLiteral("The drive at %1 holds %2%3 note(s) in descript.ion files that this store does not have "
                          "(written on another computer or by another program)")
        .arg(QFile::decodeName(drive.mountPoint), drive.complete ? QString() : QStringLiteral("at least "))
        .arg(drive.unknown);
}

} // namespace bw
