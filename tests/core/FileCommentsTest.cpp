#include "platform/FileComments.h"
#include "support/CommentSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace bw;

TEST(FileCommentsTest, WritesReadsAndRemovesTheAttribute)
{
    QTemporaryDir dir;
    const QByteArray file = QFile::encodeName(dir.filePath("a.txt"));
    QFile(dir.filePath("a.txt")).open(QIODevice::WriteOnly);
    BW_SKIP_WITHOUT_COMMENTS(dir.path());
    FileComments& comments = systemFileComments();

    CommentResult result;
    EXPECT_EQ(comments.read(file, &result), std::nullopt);
    EXPECT_TRUE(result.ok());
    const QString text = QString::fromUtf8("Zwei Zeilen\nmit Ümlauten ✓");
    EXPECT_TRUE(comments.write(file, text).ok());
    EXPECT_EQ(comments.read(file), text);
    EXPECT_EQ(test::getfattr(file), text.toUtf8()) << "another tool reads what we wrote";

    // A comment longer than the first read buffer, and one stored with a trailing NUL.
    const QString longer(3000, QLatin1Char('x'));
    EXPECT_TRUE(comments.write(file, longer).ok());
    EXPECT_EQ(comments.read(file), longer);
    test::setfattr(file, QByteArray("with nul", 9));
    EXPECT_EQ(comments.read(file), QStringLiteral("with nul"));
    test::setfattr(file, QByteArray("caf\xE9 \x80"));
    EXPECT_EQ(comments.read(file), QString::fromUtf8("café €")) << "not UTF-8: read as Windows-1252";

    EXPECT_TRUE(comments.remove(file).ok());
    EXPECT_EQ(comments.read(file), std::nullopt);
    EXPECT_TRUE(comments.remove(file).ok()) << "removing a missing comment succeeds";
}

// Each errno that the mirror tells apart, produced by a real file system.
TEST(FileCommentsTest, FailuresFallIntoTheirClasses)
{
    QTemporaryDir dir;
    BW_SKIP_WITHOUT_COMMENTS(dir.path());
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const QByteArray file = QFile::encodeName(dir.filePath("a.txt"));
    QFile(dir.filePath("a.txt")).open(QIODevice::WriteOnly);
    const QByteArray link = QFile::encodeName(dir.filePath("link"));
    ASSERT_EQ(::symlink("a.txt", link.constData()), 0);

    struct Case {
        const char* what;
        QByteArray path;
        QString text;
        CommentFailure expected;
        const char* says = "";
    } cases[] = {
        {"more than any file system holds", file, QString(70000, QLatin1Char('x')), CommentFailure::TooLong},
        {"a file that is not there", QFile::encodeName(dir.filePath("gone/a.txt")), "x", CommentFailure::NoFile},
        // User attributes are refused on special files, whoever asks.
        {"a named pipe", fifo, "x", CommentFailure::NoPermission},
        // procfs keeps no user attributes at all.
        {"a pseudo file system", QByteArray("/proc/self/comm"), "x", CommentFailure::NotSupported},
        // Not "no permission": Linux keeps no user attributes on a link, whoever asks.
        {"a symbolic link", link, "x", CommentFailure::SymbolicLink, "symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommentResult result = systemFileComments().write(c.path, c.text);
        EXPECT_EQ(result.failure, c.expected);
        EXPECT_NE(result.errnum, 0);
        const QString text = commentFailureText(c.path, result);
        EXPECT_TRUE(text.startsWith(QFile::decodeName(c.path) + QLatin1String(": ")));
        EXPECT_TRUE(text.contains(QLatin1String(c.says))) << text.toStdString();
    }
    EXPECT_EQ(systemFileComments().remove(link).failure, CommentFailure::SymbolicLink);
    EXPECT_EQ(commentFailureOf(ENOSPC), CommentFailure::TooLong);
    EXPECT_EQ(commentFailureOf(EACCES), CommentFailure::NoPermission);
    EXPECT_EQ(commentFailureOf(EROFS), CommentFailure::NoPermission);
}
