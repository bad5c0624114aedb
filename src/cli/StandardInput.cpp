#include "StandardInput.h"

#include "AppError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace bw::cli {

QByteArray readStandardInput(qint64 maxBytes, const QString& what)
{
    const QString name = QStringLiteral("standard input");
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n == 0)
            return bytes;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw systemError(errno, QStringLiteral("Cannot read"), name);
        }
        if (bytes.size() + n > maxBytes)
            throw AppError(EFBIG,
                QStringLiteral("Cannot read %1 from %2: it holds more than %3 bytes.").arg(what, name).arg(maxBytes));
        bytes.append(chunk, n);
    }
}

int spoolStandardInput(qint64 maxBytes, const QString& what)
{
    const QString name = QStringLiteral("standard input");
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
    int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without O_TMPFILE: a named file, removed at once.
        QByteArray temp = folder + "/blurb-input-XXXXXX";
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0)
            throw systemError(errno, QStringLiteral("Cannot keep %1 in").arg(name), QDir::tempPath());
        ::unlink(temp.constData());
    }
    struct Guard {
        int fd;
        ~Guard()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } guard{fd};
    qint64 total = 0;
    std::vector<char> chunk(size_t(1) << 20);
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, chunk.data(), chunk.size());
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw systemError(errno, QStringLiteral("Cannot read"), name);
        }
        total += n;
        if (total > maxBytes)
            throw AppError(EFBIG,
                QStringLiteral("Cannot read %1 from %2: it holds more than %3 bytes.").arg(what, name).arg(maxBytes));
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, chunk.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                throw systemError(errno, QStringLiteral("Cannot keep %1 in").arg(name), QDir::tempPath());
            done += w;
        }
    }
    if (::lseek(fd, 0, SEEK_SET) < 0)
        throw systemError(errno, QStringLiteral("Cannot read"), name);
    guard.fd = -1;
    return fd;
}

} // namespace bw::cli
