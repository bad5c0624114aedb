#include "FileMoves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace bw::test {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

void appendTo(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::Append) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot append to " << path.toStdString();
}

void moveFile(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        ADD_FAILURE() << "cannot move " << from.toStdString() << " to " << to.toStdString() << ": "
                      << std::strerror(errno);
}

void copyKeepingTimes(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    struct stat st;
    if (!QFile::copy(from, to) || ::stat(QFile::encodeName(from).constData(), &st) != 0) {
        ADD_FAILURE() << "cannot copy " << from.toStdString() << " to " << to.toStdString();
        return;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(AT_FDCWD, QFile::encodeName(to).constData(), times, 0) != 0)
        ADD_FAILURE() << "cannot set the times of " << to.toStdString();
}

ScratchMount::ScratchMount(const QString& where)
    : m_where(QFile::encodeName(where))
{
    QDir().mkpath(where);
    m_mounted = ::mount("blurbwise-test", m_where.constData(), "tmpfs", 0, "size=1m") == 0;
    m_error = errno;
}

ScratchMount::~ScratchMount()
{
    if (m_mounted)
        ::umount2(m_where.constData(), MNT_DETACH);
}

bool ScratchMount::unmount()
{
    m_mounted = m_mounted && ::umount(m_where.constData()) != 0;
    return !m_mounted;
}

const char* ScratchMount::error() const
{
    return std::strerror(m_error);
}

} // namespace bw::test
