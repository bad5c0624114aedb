#include "platform/PathText.h"
#include "AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace bw;

TEST(PathText, FileNameOfPath)
{
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"/home/ann/a.txt", "a.txt"},
        {"/", "/"},
        {"/home/ann/", ""},
        {"a.txt", "a.txt"},
        {"/a.txt", "a.txt"},
        {"/home/ann/Docs", "Docs"},
        {"/home/Ann/Ä b.TXT", "Ä b.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileNameOfPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.name));
    }
}

// A relative argument was stored as a bare name, silently making it name-wide; "dir/" got a key
// apart from "dir" and an empty title; "." and ".." became keys.
TEST(PathText, DescribedPathIsAbsoluteAndClean)
{
    QTemporaryDir dir;
    const QByteArray cwd = QFile::encodeName(dir.path());
    ASSERT_TRUE(QFile::link(dir.path(), dir.path() + "/link"));
    struct Case {
        const char* name;
        QByteArray argument;
        QString key;
    } cases[] = {
        {"relative name", "foo.txt", dir.path() + "/foo.txt"},
        {"relative folder", "sub/dir/", dir.path() + "/sub/dir"},
        {"dot", ".", dir.path()},
        {"dot dot", "..", QFileInfo(dir.path()).path()},
        {"trailing slash", "/home/ann/dir/", "/home/ann/dir"},
        {"repeated slashes", "//home///ann//a.txt", "/home/ann/a.txt"},
        {"dots inside", "/home/./ann/x/../a.txt", "/home/ann/a.txt"},
        {"above the root", "/../../a.txt", "/a.txt"},
        {"the root", "/", "/"},
        {"root with dots", "/./..//", "/"},
        {"name with dots", "/a/...b/..c", "/a/...b/..c"},
        // The link is not resolved: it keeps its own key, and its ".." is taken as written.
        {"symbolic link", "link/a.txt", dir.path() + "/link/a.txt"},
        {"up from a link", "link/../b.txt", dir.path() + "/b.txt"},
        {"not ASCII", "/home/ann/Ä b.TXT", QString::fromUtf8("/home/ann/Ä b.TXT")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describedPathOf(c.argument, cwd), c.key);
    }
    // Without a working folder given, the process's own is used.
    EXPECT_EQ(describedPathOf("x"), QDir::currentPath() + "/x");
}

// Decoded with replacement characters, bad\xff.jpg and bad\xfe.jpg shared one key.
TEST(PathText, NameThatIsNotUtf8IsRefused)
{
    struct Case {
        const char* name;
        QByteArray argument;
        QByteArray workingFolder;
        QString shown;
    } cases[] = {
        {"odd byte in the name", "/p/bad\xff.jpg", "/", "/p/bad\\xff.jpg"},
        {"another odd byte", "/p/bad\xfe.jpg", "/", "/p/bad\\xfe.jpg"},
        {"lone continuation byte", "/p/\x80x", "/", "/p/\\x80x"},
        {"overlong slash", "/p/\xc0\xaf", "/", "/p/\\xc0\\xaf"},
        {"odd byte in the working folder", "a.txt", "/w\xff", "/w\\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            describedPathOf(c.argument, c.workingFolder);
            ADD_FAILURE() << "accepted";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number, EILSEQ);
            EXPECT_TRUE(e.text.startsWith("Cannot describe ")) << e.text.toStdString();
            EXPECT_TRUE(e.text.contains(c.shown)) << e.text.toStdString();
            EXPECT_TRUE(e.text.contains("not valid UTF-8")) << e.text.toStdString();
        }
    }
    // A real U+FFFD in a name is text like any other.
    EXPECT_EQ(describedPathOf("/p/\xef\xbf\xbd.jpg", "/"), QString::fromUtf8("/p/\xef\xbf\xbd.jpg"));
    EXPECT_THROW(describedPathOf("", "/"), AppError);
}
