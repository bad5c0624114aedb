#include "FileOps.h"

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
    // link() refuses an existing target too, so the no-replace promise holds on this path as well.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    if (::unlink(from.constData()) != 0) {
        int err = errno;
        ::unlink(to.constData());
        return err;
    }
    return 0;
}

std::optional<QByteArray> readRegularFile(const QByteArray& path, qint64 maxSize)
{
    // O_NONBLOCK: an open of a FIFO without a writer would otherwise wait for ever.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxSize)
        return std::nullopt;
    QByteArray bytes;
    // One more than the limit, so that a file that grew since fstat shows.
    bytes.resize(qsizetype(std::min<qint64>(st.st_size, maxSize) + 1));
    qsizetype filled = 0;
    for (;;) {
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        filled += n;
        if (filled == bytes.size()) {
            if (filled > maxSize)
                return std::nullopt;
            bytes.resize(std::min<qsizetype>(filled * 2, qsizetype(maxSize) + 1));
        }
    }
    bytes.truncate(filled);
    return bytes;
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
