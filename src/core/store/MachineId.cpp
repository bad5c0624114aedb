/*
 * Gives each store a random id kept in a file beside it. The first request in a process reads the
 * file; if there is none, it publishes a new id and reads the file again, then remembers the
 * result by path. A failure throws before anything is remembered, so the next call tries again.
 */
#include "MachineId.h"

#include "AppError.h"
#include "platform/FileOps.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace bw {

namespace {

constexpr qsizetype IdDigits = 32;

bool isMachineId(QByteArrayView text)
{
    if (text.size() != IdDigits)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::optional<QString> readId(const QString& path)
{
    // Only a read that yields nothing counts as "no id yet". An empty or altered file throws
    // instead of being replaced by a new id.
    const std::optional<QByteArray> bytes = readRegularFile(QFile::encodeName(path), 1024);
    if (!bytes)
        return std::nullopt;
    const QByteArray text = bytes->trimmed();
    if (!isMachineId(text))
        throw AppError(EINVAL,
            QStringLiteral("The machine id file %1 holds something other than an id. Move it away, and Blurbwise "
                           "makes a new one.")
                .arg(path));
    return QString::fromLatin1(text);
}

QByteArray newId()
{
    unsigned char bits[IdDigits / 2];
    size_t got = 0;
    while (got < sizeof bits) {
        // getrandom() may be interrupted by a signal or return fewer bytes than asked, so the loop
        // goes on from what it has got.
        const ssize_t n = ::getrandom(bits + got, sizeof bits - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw systemError(errno, QStringLiteral("Cannot make a machine id"), QString());
        got += size_t(n);
    }
    return QByteArray(reinterpret_cast<const char*>(bits), sizeof bits).toHex();
}

// Written whole under a temporary name, then published without replacing: a reader never sees half
// an id, and of two processes that make one at once, one id wins.
void publishId(const QString& path)
{
    // The temporary file lies in the same directory, since a rename can't cross file systems.
    // mkstemp() fills in the X's in place.
    QByteArray temp = QFile::encodeName(path) + ".new-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw systemError(errno, QStringLiteral("Cannot make the machine id file"), path);
    // Removes the temporary file on a throw or a lost race; after a successful rename the name is
    // gone and the unlink does nothing.
    struct Cleanup {
        QByteArray path;
        ~Cleanup() { ::unlink(path.constData()); }
    } cleanup{temp};
    const QByteArray line = newId() + '\n';
    // Synced before the rename, so that a crash can't leave the final name on unwritten content.
    const bool written = ::write(fd, line.constData(), size_t(line.size())) == line.size() && ::fsync(fd) == 0;
    // close() may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (!written)
        throw systemError(err, QStringLiteral("Cannot write the machine id file"), path);
    const int renamed = renameNoReplace(temp, QFile::encodeName(path));
    // EEXIST means another process published first, which is no failure.
    if (renamed != 0 && renamed != EEXIST)
        throw systemError(renamed, QStringLiteral("Cannot make the machine id file"), path);
}

} // namespace

QString machineIdPathOf(const QString& storePath)
{
    return QFileInfo(storePath).absolutePath() + QLatin1String("/Blurbase.machine-id");
}

QString machineIdOf(const QString& storePath)
{
    // Once per store and process: every write names it.
    static QHash<QString, QString> known;
    const QString path = machineIdPathOf(storePath);
    if (const auto it = known.constFind(path); it != known.constEnd())
        return *it;
    std::optional<QString> id = readId(path);
    if (!id) {
        publishId(path);
        // Read back rather than taken from publishId(), because the id in the file may be the
        // other process's.
        id = readId(path);
        if (!id)
            throw systemError(ENOENT, QStringLiteral("Cannot read the machine id file"), path);
    }
    known.insert(path, *id);
    return *id;
}

} // namespace bw
