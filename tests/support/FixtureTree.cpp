#include "FixtureTree.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::test {

std::time_t FixtureTree::defaultTime()
{
    return QDateTime(QDate(2000, 1, 17), QTime(15, 4, 5)).toSecsSinceEpoch();
}

void emptyFolderByBytes(const QByteArray& root)
{
    ::nftw(
        root.constData(),
        [](const char* path, const struct stat*, int, FTW* at) { return at->level == 0 ? 0 : ::remove(path); }, 64,
        FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

FixtureTree::FixtureTree()
    : m_root(QFile::encodeName(m_dir.path()))
{
    EXPECT_TRUE(m_dir.isValid());
}

FixtureTree::~FixtureTree()
{
    // A test may have taken the permissions away from a folder; removing the tree needs them.
    for (const auto& [path, time] : m_times)
        ::chmod(path.constData(), 0755);
    emptyFolderByBytes(m_root);
}

QByteArray FixtureTree::path(const QByteArray& relative) const
{
    return m_root + '/' + relative;
}

FixtureTree& FixtureTree::folder(const QByteArray& relative, std::time_t time)
{
    const QByteArray p = path(relative);
    EXPECT_EQ(::mkdir(p.constData(), 0755), 0) << p.constData();
    m_times.emplace_back(p, time);
    return *this;
}

FixtureTree& FixtureTree::file(const QByteArray& relative, long long size, std::time_t time)
{
    const QByteArray p = path(relative);
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << p.constData();
    if (fd >= 0) {
        EXPECT_EQ(::ftruncate(fd, size), 0) << p.constData();
        ::close(fd);
    }
    m_times.emplace_back(p, time);
    return *this;
}

FixtureTree& FixtureTree::symlink(const QByteArray& relative, const QByteArray& target)
{
    const QByteArray p = path(relative);
    EXPECT_EQ(::symlink(target.constData(), p.constData()), 0) << p.constData();
    return *this;
}

void FixtureTree::seal()
{
    for (const auto& [p, time] : m_times) {
        const timespec times[2] = {{time, 0}, {time, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, p.constData(), times, AT_SYMLINK_NOFOLLOW), 0) << p.constData();
    }
}

} // namespace bw::test
