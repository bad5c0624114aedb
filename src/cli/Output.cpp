#include "Output.h"

#include "AppError.h"

#include "platform/FileOps.h"

#include <QFileDevice>

#include <cerrno>
#include <unistd.h>

namespace bw::cli {

namespace {

AppError writeError(int savedErrno, const QString& name, const QString& detail)
{
    if (savedErrno != 0)
        return systemError(savedErrno, QStringLiteral("Cannot write"), name);
    return AppError(EIO, QStringLiteral("Cannot write %1: %2").arg(name, detail));
}

} // namespace

Output::Output()
    : m_name(QStringLiteral("standard output"))
{
    m_buffer.reserve(FlushSize + 64 * 1024);
}

Output::Output(const QString& file)
    : m_name(file)
    , m_file(exportFile(file))
{
    m_buffer.reserve(FlushSize + 64 * 1024);
    errno = 0;
    if (!m_file->open(QIODevice::WriteOnly)) {
        const int savedErrno = errno;
        if (savedErrno != 0)
            throw systemError(savedErrno, QStringLiteral("Cannot create"), file);
        throw AppError(EIO, QStringLiteral("Cannot create %1: %2").arg(file, m_file->errorString()));
    }
}

Output::~Output()
{
    // Standard output gets what was gathered even when a command ends early; an uncommitted file
    // is dropped by QSaveFile, and the old one stays.
    if (!m_file) {
        try {
            flush();
        } catch (...) {
        }
    }
}

void Output::flush()
{
    if (m_buffer.isEmpty())
        return;
    if (m_file) {
        errno = 0;
        if (m_file->write(m_buffer) != m_buffer.size())
            throw writeError(errno, m_name, m_file->errorString());
    } else {
        const char* p = m_buffer.constData();
        qsizetype left = m_buffer.size();
        while (left > 0) {
            const ssize_t n = ::write(STDOUT_FILENO, p, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                const int savedErrno = errno;
                m_buffer.resize(0); // keeps its capacity, where clear() would free it
                throw writeError(savedErrno, m_name, QString());
            }
            p += n;
            left -= n;
        }
    }
    m_buffer.resize(0); // keeps its capacity, where clear() would free it
}

void Output::commit()
{
    flush();
    if (!m_file)
        return;
    errno = 0;
    if (!commitExportFile(*m_file))
        throw writeError(errno, m_name, m_file->errorString());
}

} // namespace bw::cli
