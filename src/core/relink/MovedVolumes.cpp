#include "MovedVolumes.h"

#include "AppError.h"
#include "platform/FileOps.h"
#include "platform/MountTable.h"
#include "platform/XdgFolders.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/Identities.h"
#include "store/StickRoot.h"

#include <QFile>

#include <algorithm>
#include <map>

namespace bw {

namespace {

constexpr qint64 MaxKnownFile = 4 << 20;

std::map<QByteArray, QByteArray> readKnown(const QString& path)
{
    std::map<QByteArray, QByteArray> known;
    const std::optional<QByteArray> text = readRegularFile(QFile::encodeName(path), MaxKnownFile);
    if (!text)
        return known;
    for (const QByteArray& line : text->split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0)
            known[QByteArray::fromPercentEncoding(line.left(tab))] = QByteArray::fromPercentEncoding(line.mid(tab + 1));
    }
    return known;
}

// Written whole or not at all; a file that cannot be written costs a look at the store next time.
void writeKnown(const QString& path, const std::map<QByteArray, QByteArray>& known)
{
    QByteArray text;
    for (const auto& [volume, point] : known)
        text += volume.toPercentEncoding() + '\t' + point.toPercentEncoding() + '\n';
    writeCacheFile(path, text);
}

bool mountedAt(const MountTable& mounts, const QByteArray& volume, const QByteArray& point)
{
    for (const MountTable::Mount& m : mounts.mounts()) {
        if (m.volume == volume && m.mountPoint == point)
            return true;
    }
    return false;
}

// Whether the descriptions recorded for `volume` under `from` would be taken to where it is
// mounted now, `to`: not while it is also mounted at the old place, nor while something else is,
// which may hold descriptions of its own there.
bool wouldFollow(const MountTable& mounts, const QByteArray& volume, const QByteArray& from, const QByteArray& to)
{
    return from != to && !from.isEmpty() && from != "/" && !mountedAt(mounts, volume, from) && !mounts.at(from);
}

// A bind mount shows a folder of its volume, whose paths are not the volume's own.
bool showsWholeVolume(const MountTable::Mount& m)
{
    return !m.volume.isEmpty() && m.root == "/";
}

MovedVolume follow(Database& db, const QByteArray& volume, const QByteArray& from, const QByteArray& to)
{
    MovedVolume moved{volume, from, to, 0, QString()};
    try {
        Transaction t(db);
        moved.rekeyed = rekeyPath(db, QFile::decodeName(from), QFile::decodeName(to), RekeyIdentities::Carry);
        moveVolumeMountPoint(db, volume, from, to);
        t.commit();
    } catch (const AppError& e) {
        moved.rekeyed = 0;
        moved.problem = e.text;
    }
    return moved;
}

// The store's own stick, at another mount point than the one its keys were written under. It
// needs no identity of its own (a FAT stick through FUSE has none): the store lies on it. Nothing
// when the store is not on a stick, or no mount point is recorded.
std::optional<MovedVolume> stickMove(Database& db, const MountTable& mounts)
{
    const std::optional<QByteArray> to = stickMountOf(mounts, db.path());
    if (!to)
        return std::nullopt;
    const std::optional<QByteArray> from = recordedStickRoot(db);
    if (!from || *from == *to || from->isEmpty() || *from == "/")
        return std::nullopt;
    return MovedVolume{mounts.at(*to)->volume, *from, *to, 0, QString()};
}

// The stick's keys take its mount point now, with the identities recorded for them, and the
// store records it, in one transaction. A stick seen for the first time (a store copied onto it)
// records where it is.
std::optional<MovedVolume> followStick(Database& db, const MountTable& mounts)
{
    std::optional<MovedVolume> moved = stickMove(db, mounts);
    try {
        if (!moved) {
            const std::optional<QByteArray> to = stickMountOf(mounts, db.path());
            if (to && !recordedStickRoot(db)) {
                Transaction t(db);
                recordStickRoot(db, *to);
                t.commit();
            }
            return std::nullopt;
        }
        Transaction t(db);
        const QString to = QFile::decodeName(moved->to);
        moved->rekeyed = rekeyPath(db, QFile::decodeName(moved->from), to, RekeyIdentities::Carry);
        moveMountPointOfKeysBelow(db, moved->from, moved->to, to);
        recordStickRoot(db, moved->to);
        t.commit();
    } catch (const AppError& e) {
        if (!moved)
            return std::nullopt;
        moved->rekeyed = 0;
        moved->problem = e.text;
    }
    return moved;
}

} // namespace

std::vector<MovedVolume> pendingMovedVolumes(Database& db, const MountTable& mounts, const QString& why)
{
    std::vector<MovedVolume> moves;
    if (std::optional<MovedVolume> stick = stickMove(db, mounts)) {
        stick->problem = why;
        moves.push_back(std::move(*stick));
    }
    std::optional<std::vector<std::pair<QByteArray, QByteArray>>> recorded;
    for (const MountTable::Mount& m : mounts.mounts()) {
        if (!showsWholeVolume(m))
            continue;
        if (!recorded)
            recorded = recordedVolumeMountPoints(db);
        for (const auto& [volume, from] : *recorded) {
            if (volume != m.volume || !wouldFollow(mounts, volume, from, m.mountPoint))
                continue;
            const bool known
                = std::any_of(moves.begin(), moves.end(), [&volume = volume, &from = from](const MovedVolume& other) {
                      return other.volume == volume && other.from == from;
                  });
            if (!known)
                moves.push_back({volume, from, m.mountPoint, 0, why});
        }
    }
    return moves;
}

std::vector<QString> formerKeysOf(const std::vector<MovedVolume>& moves, const QString& path)
{
    std::vector<QString> keys;
    const QByteArray bytes = QFile::encodeName(path);
    for (const MovedVolume& m : moves) {
        if (m.problem.isEmpty() || !bytes.startsWith(m.to) || (bytes.size() > m.to.size() && bytes[m.to.size()] != '/'))
            continue;
        keys.push_back(QFile::decodeName(m.from + bytes.mid(m.to.size())));
    }
    return keys;
}

QString movedVolumeText(const MovedVolume& moved)
{
    const QString from = QFile::decodeName(moved.from);
    const QString to = QFile::decodeName(moved.to);
    if (moved.problem.isEmpty())
        return QStringLiteral("%1 description(s) followed their drive from %2 to %3").arg(moved.rekeyed).arg(from, to);
    return QStringLiteral("The descriptions under %1 stay there, though their drive is at %2 now: %3")
        .arg(from, to, moved.problem);
}

QString knownVolumesPathOf(const QString& storePath)
{
    return storeCacheFile(storePath, QStringLiteral("volumes"));
}

std::vector<MovedVolume> followMovedVolumes(Database& db, const MountTable& mounts, const QString& knownPath)
{
    std::map<QByteArray, QByteArray> known = readKnown(knownPath);
    bool changed = false;
    std::vector<MovedVolume> moves;
    if (std::optional<MovedVolume> stick = followStick(db, mounts))
        moves.push_back(std::move(*stick));
    std::map<QByteArray, bool> seen;
    for (const MountTable::Mount& m : mounts.mounts()) {
        if (!showsWholeVolume(m) || seen[m.volume])
            continue;
        seen[m.volume] = true;
        const auto it = known.find(m.volume);
        if (it != known.end() && it->second == m.mountPoint)
            continue;
        bool settled = true;
        for (const QByteArray& from : recordedMountPoints(db, m.volume)) {
            if (!wouldFollow(mounts, m.volume, from, m.mountPoint))
                continue;
            MovedVolume moved = follow(db, m.volume, from, m.mountPoint);
            settled = settled && moved.problem.isEmpty();
            moves.push_back(std::move(moved));
        }
        if (settled) {
            known[m.volume] = m.mountPoint;
            changed = true;
        }
    }
    if (changed)
        writeKnown(knownPath, known);
    return moves;
}

} // namespace bw
