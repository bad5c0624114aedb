#include "StandardInput.h"

#include "AppError.h"

#include <cerrno>
#include <unistd.h>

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

} // namespace bw::cli
