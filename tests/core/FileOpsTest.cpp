#include "platform/FileOps.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace bw;

namespace {

QByteArray kindOf(const QByteArray& path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return "none";
    return S_ISDIR(st.st_mode) ? "folder" : S_ISLNK(st.st_mode) ? "link" : "file";
}

void makeFile(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

} // namespace

// Folders could not be renamed where RENAME_NOREPLACE is refused (NFS): the fallback linked and
// unlinked, which works for files only. Both routes keep one promise: the entry is renamed, or
// nothing changes and an existing target is never replaced, not even an empty folder, which a
// plain rename() would.
TEST(FileOps, RenameNeverReplacesAnEntryOnEitherRoute)
{
    struct Route {
        const char* name;
        int (*rename)(const QByteArray&, const QByteArray&);
    } routes[] = {{"renameat2", renameNoReplace}, {"without RENAME_NOREPLACE", renameNoReplaceFallback}};
    struct Case {
        const char* name;
        const char* from; // "file", "folder" or "none"
        const char* to; // "none", "file", "folder", "link"
        int error;
    } cases[] = {
        {"file to a free name", "file", "none", 0},
        {"folder to a free name", "folder", "none", 0},
        {"file onto a file", "file", "file", EEXIST},
        {"folder onto an empty folder", "folder", "folder", EEXIST},
        {"folder onto a file", "folder", "file", EEXIST},
        {"file onto an empty folder", "file", "folder", EEXIST},
        {"folder onto a dangling link", "folder", "link", EEXIST},
        {"nothing to rename", "none", "none", ENOENT},
    };
    for (const Route& route : routes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(route.name) + ": " + c.name);
            QTemporaryDir dir;
            const QByteArray from = QFile::encodeName(dir.path()) + "/old";
            const QByteArray to = QFile::encodeName(dir.path()) + "/new";
            if (QByteArray(c.from) == "file") {
                makeFile(from, "the old one");
            } else if (QByteArray(c.from) == "folder") {
                ASSERT_EQ(::mkdir(from.constData(), 0755), 0);
                makeFile(from + "/inside", "kept inside");
            }
            if (QByteArray(c.to) == "file") {
                makeFile(to, "someone else's");
            } else if (QByteArray(c.to) == "folder") {
                ASSERT_EQ(::mkdir(to.constData(), 0755), 0);
            } else if (QByteArray(c.to) == "link") {
                ASSERT_EQ(::symlink("nowhere", to.constData()), 0);
            }

            EXPECT_EQ(route.rename(from, to), c.error);
            if (c.error == 0) {
                EXPECT_EQ(kindOf(from), "none");
                EXPECT_EQ(kindOf(to), c.from);
                EXPECT_EQ(kindOf(to + "/inside"), QByteArray(c.from) == "folder" ? "file" : "none");
            } else {
                EXPECT_EQ(kindOf(from), c.from);
                EXPECT_EQ(kindOf(to), c.to) << "the target is as it was, and no placeholder is left";
                if (QByteArray(c.to) == "folder") {
                    struct stat st;
                    EXPECT_NE(::lstat((to + "/inside").constData(), &st), 0) << "the old folder did not move in";
                }
            }
        }
    }
}
