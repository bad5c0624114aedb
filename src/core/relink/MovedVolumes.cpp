#include "MovedVolumes.h"

#include "AppError.h"
#include "platform/FileOps.h"
#include "platform/MountTable.h"
#include "platform/XdgFolders.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/Identities.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size())
        file.commit();
}

bool mountedAt(const MountTable& mounts, const QByteArray& volume, const QByteArray& point)
{
    for (const MountTable::Mount& m : mounts.mounts()) {
        if (m.volume == volume && m.mountPoint == point)
            return true;
    }
    return false;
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

} // namespace

QString knownVolumesPathOf(const QString& storePath)
{
    const QByteArray store = QFile::encodeName(QFileInfo(storePath).absoluteFilePath());
    return xdgCacheHome() + QLatin1String("/blurbwise/volumes-")
        + QString::fromLatin1(QCryptographicHash::hash(store, QCryptographicHash::Sha256).toHex().left(24));
}

std::vector<MovedVolume> followMovedVolumes(Database& db, const MountTable& mounts, const QString& knownPath)
{
    std::map<QByteArray, QByteArray> known = readKnown(knownPath);
    bool changed = false;
    std::vector<MovedVolume> moves;
    std::map<QByteArray, bool> seen;
    for (const MountTable::Mount& m : mounts.mounts()) {
        // A bind mount shows a folder of its volume, whose paths are not the volume's own.
        if (m.volume.isEmpty() || m.root != "/" || seen[m.volume])
            continue;
        seen[m.volume] = true;
        const auto it = known.find(m.volume);
        if (it != known.end() && it->second == m.mountPoint)
            continue;
        bool settled = true;
        for (const QByteArray& from : recordedMountPoints(db, m.volume)) {
            if (from == m.mountPoint || from.isEmpty() || from == "/" || mountedAt(mounts, m.volume, from))
                continue;
            // Something else mounted at the old place may hold descriptions of its own there.
            if (mounts.at(from))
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
