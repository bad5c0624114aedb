#include "FileOps.h"

#include "AppError.h"
#include "HardLinks.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw {

int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    return renameNoReplaceFallback(from, to);
}

namespace {

// rename() replaces an empty folder with a folder, and a file with a file, so the placeholder is
// what it replaces; a folder cannot replace a file, nor a file a folder.
int renameOverPlaceholder(const QByteArray& from, const QByteArray& to, bool folder)
{
    if (folder) {
        if (::mkdir(to.constData(), 0700) != 0)
            return errno;
    } else {
        const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno;
        ::close(fd);
    }
    if (::rename(from.constData(), to.constData()) == 0)
        return 0;
    const int err = errno;
    if (folder)
        ::rmdir(to.constData());
    else
        ::unlink(to.constData());
    return err;
}

} // namespace

int renameNoReplaceFallback(const QByteArray& from, const QByteArray& to)
{
    struct stat st;
    if (::lstat(from.constData(), &st) != 0)
        return errno;
    // Hard links are never made to folders.
    if (S_ISDIR(st.st_mode))
        return renameOverPlaceholder(from, to, true);
    // link() refuses an existing target too, so the no-replace promise holds on this path as well.
    if (const int err = HardLinks::current().link(from, to); err != 0) {
        if (!hardLinksUnsupported(err))
            return err;
        // A file system without hard links (FAT, some FUSE mounts).
        return renameOverPlaceholder(from, to, false);
    }
    if (::unlink(from.constData()) != 0) {
        int err = errno;
        ::unlink(to.constData());
        return err;
    }
    return 0;
}

namespace {

// Why a path cannot be read as a file, in the words of a message.
QString whyNotAFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe (FIFO), not a file");
    if (S_ISCHR(mode))
        return QStringLiteral("it is a character device, not a file");
    if (S_ISBLK(mode))
        return QStringLiteral("it is a block device, not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a file");
    return QStringLiteral("it is not a regular file");
}

AppError notARegularFile(mode_t mode, const QString& operation, const QString& path)
{
    return AppError(
        S_ISDIR(mode) ? EISDIR : EINVAL, QStringLiteral("%1 %2: %3.").arg(operation, path, whyNotAFile(mode)));
}

AppError tooLarge(qint64 size, qint64 maxBytes, const QString& operation, const QString& path)
{
    const QLocale locale;
    return AppError(EFBIG,
        QStringLiteral("%1 %2: the file holds %3 bytes, more than the %4 (%5 bytes) that can be read into memory "
                       "at once.")
            .arg(operation, path, locale.toString(size), locale.formattedDataSize(maxBytes, 0),
                locale.toString(maxBytes)));
}

struct FdGuard {
    int fd;
    ~FdGuard()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

qsizetype appendPieceOrThrow(int fd, QByteArray& into, qsizetype want, const QString& name)
{
    const qsizetype had = into.size();
    into.resize(had + want);
    ssize_t got;
    do {
        got = ::read(fd, into.data() + had, size_t(want));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        const int err = errno;
        into.resize(had);
        throw systemError(err, QStringLiteral("Cannot read"), name);
    }
    into.resize(had + got);
    return qsizetype(got);
}

void refuseIfNotARegularFile(const QByteArray& name, const QString& operation)
{
    struct stat st;
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        throw notARegularFile(st.st_mode, operation, QFile::decodeName(name));
}

int openRegularFileOrThrow(const QByteArray& name, qint64 maxBytes, const QString& operation)
{
    const QString path = QFile::decodeName(name);
    struct stat st;
    // Looked at before it is opened: opening some devices does something by itself.
    if (::stat(name.constData(), &st) != 0)
        throw systemError(errno, operation, path);
    if (!S_ISREG(st.st_mode))
        throw notARegularFile(st.st_mode, operation, path);
    // O_NONBLOCK: should a named pipe have taken the file's place meanwhile, opening it must not
    // wait for a writer. For a regular file the flag changes nothing.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw systemError(errno, operation, path);
    FdGuard guard{fd};
    if (::fstat(fd, &st) != 0)
        throw systemError(errno, operation, path);
    if (!S_ISREG(st.st_mode))
        throw notARegularFile(st.st_mode, operation, path);
    if (st.st_size > maxBytes)
        throw tooLarge(st.st_size, maxBytes, operation, path);
    guard.fd = -1;
    return fd;
}

QByteArray readRegularFileOrThrow(const QByteArray& name, qint64 maxBytes, const QString& operation)
{
    const QString path = QFile::decodeName(name);
    FdGuard guard{openRegularFileOrThrow(name, maxBytes, operation)};
    const int fd = guard.fd;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw systemError(errno, operation, path);
    // The file may grow while it is read: at most one byte past the limit is read, to tell.
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > maxBytes)
                throw tooLarge(have, maxBytes, operation, path);
            bytes.resize(qsizetype(std::min<qint64>(maxBytes + 1, qint64(have) * 2 + 4096)));
        }
        const ssize_t n = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw systemError(errno, operation, path);
        }
        if (n == 0)
            break;
        have += n;
    }
    if (have > maxBytes)
        throw tooLarge(have, maxBytes, operation, path);
    bytes.truncate(have);
    return bytes;
}

std::optional<QByteArray> readRegularFile(const QByteArray& path, qint64 maxSize)
{
    try {
        return readRegularFileOrThrow(path, maxSize, QString());
    } catch (const AppError&) {
        return std::nullopt;
    }
}

std::unique_ptr<QFileDevice> exportFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        return std::make_unique<QSaveFile>(path);
    if (S_ISFIFO(st.st_mode)) {
        // Opening a pipe that no program reads waits for one, and the window with it, for ever.
        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENXIO)
            throw AppError(
                ENXIO, QStringLiteral("Cannot write %1: it is a named pipe that no program reads.").arg(path));
        if (fd >= 0)
            ::close(fd);
    }
    return std::make_unique<QFile>(path);
}

bool commitExportFile(QFileDevice& file)
{
    if (auto* replacing = qobject_cast<QSaveFile*>(&file))
        return replacing->commit();
    if (!file.flush())
        return false;
    file.close();
    return file.error() == QFileDevice::NoError;
}

void raiseOpenFileLimit()
{
    constexpr rlim_t Wanted = 65536;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    const rlim_t target = limit.rlim_max == RLIM_INFINITY ? Wanted : std::min(limit.rlim_max, Wanted);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < target) {
        limit.rlim_cur = target;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace bw
