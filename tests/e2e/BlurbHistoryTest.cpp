// The history of descriptions through the built blurb: every command that writes leaves one
// revision, and log, restore and deleted read and bring back what was.
#include "Blurb.h"
#include "Harness.h"
#include "support/CommentSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace bw;
using namespace bw::test;

namespace {

std::string text(const BlurbRun& run)
{
    return "exit " + std::to_string(run.exitCode) + "\nstdout: " + run.out.toStdString()
        + "\nstderr: " + run.err.toStdString();
}

class BlurbHistory : public ::testing::Test {
public:
    void SetUp() override
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QDir(m_dir->path()).mkpath("store");
        QDir(m_dir->path()).mkpath("config");
        QDir(m_dir->path()).mkpath("files");
    }
    QString files() const { return m_dir->filePath("files"); }
    QString file(const QString& name) const
    {
        const QString path = files() + '/' + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile(path).open(QIODevice::Append);
        return path;
    }
    QString storeFile() const { return m_dir->filePath("store") + "/Blurbase.mdb"; }
    BlurbRun blurb(const QByteArrayList& arguments) const
    {
        return runProgram(blurbProgram(), arguments, {m_dir->filePath("store"), files(), {}},
            {"XDG_CONFIG_HOME=" + QFile::encodeName(m_dir->filePath("config"))}, {"XDG_CONFIG_HOME"});
    }
    void ok(const QByteArrayList& arguments) const
    {
        const BlurbRun run = blurb(arguments);
        ASSERT_EQ(run.exitCode, 0) << text(run);
    }
    qint64 revisions() const
    {
        return QFile::exists(storeFile()) ? queryLines(storeFile(), "SELECT count(*) FROM Revisions").toLongLong() : 0;
    }
    static QByteArray bytes(const QString& path) { return QFile::encodeName(path); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace

TEST_F(BlurbHistory, EveryCommandThatWritesLeavesOneRevision)
{
    const bool comments = commentsUnsupportedReason(m_dir->path()).isEmpty();
    struct Case {
        const char* name;
        std::function<void(BlurbHistory&)> before;
        QByteArrayList command;
        int revisions; // appended by the command
    } cases[] = {
        {"set of a new path", [](BlurbHistory&) {}, {"set", "a.txt", "one"}, 1},
        {"set of a new text",
            [](BlurbHistory& t) {
                t.ok({"set", "a.txt", "one"});
            },
            {"set", "a.txt", "two"}, 1},
        {"set --name re-keys and changes at once",
            [](BlurbHistory& t) {
                t.ok({"set", "a.txt", "one"});
            },
            {"set", "--name", "a.txt", "every a"}, 1},
        {"rm",
            [](BlurbHistory& t) {
                t.ok({"set", "a.txt", "one"});
            },
            {"rm", "a.txt"}, 1},
        {"import of a CSV record",
            [](BlurbHistory& t) {
                QFile csv(t.files() + "/in.csv");
                ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
                csv.write("\"/imported/x\",\"from the file\",\"1/2/2021\"\r\n");
            },
            {"import", "in.csv"}, 1},
        {"relink of a moved file",
            [](BlurbHistory& t) {
                t.ok({"set", "a.txt", "one"});
            },
            {"relink", "a.txt", "b.txt"}, 1},
        {"restore",
            [](BlurbHistory& t) {
                t.ok({"set", "a.txt", "one"});
                t.ok({"set", "a.txt", "two"});
            },
            {"restore", "a.txt"}, 1},
        {"a read writes none",
            [](BlurbHistory& t) {
                t.ok({"set", "a.txt", "one"});
            },
            {"log", "a.txt"}, 0},
        {"a refused write writes none",
            [](BlurbHistory& t) {
                t.ok({"set", "a.txt", "one"});
            },
            {"set", "a.txt", ""}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        file("a.txt");
        c.before(*this);
        const qint64 before = revisions();
        blurb(c.command);
        EXPECT_EQ(revisions(), before + c.revisions);
    }
    if (comments) {
        SCOPED_TRACE("import of a file comment");
        SetUp();
        setfattr(bytes(file("c.txt")), "from the comment");
        ok({"import", "--from-comments", "."});
        EXPECT_EQ(revisions(), 1);
    }
}

TEST_F(BlurbHistory, LogRestoreAndDeleted)
{
    file("a.txt");
    ok({"set", "a.txt", "one"});
    ok({"set", "a.txt", "two"});
    ok({"relink", "a.txt", "b.txt"});
    BlurbRun log = blurb({"log", "b.txt"});
    ASSERT_EQ(log.exitCode, 0) << text(log);
    const QByteArrayList lines = log.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    struct Line {
        QByteArray change;
        QString key;
        QByteArray text;
    } expected[] = {{"re-keyed", files() + "/b.txt", "two"}, {"changed", files() + "/a.txt", "two"},
        {"added", files() + "/a.txt", "one"}};
    for (int i = 0; i < 3; ++i) {
        const QByteArrayList fields = lines[i].split('\t');
        ASSERT_EQ(fields.size(), 6) << lines[i].toStdString();
        EXPECT_EQ(fields[0].toInt(), 3 - i);
        EXPECT_TRUE(fields[1].endsWith('Z')) << fields[1].toStdString();
        EXPECT_EQ(fields[2].size(), 32);
        EXPECT_EQ(fields[3], expected[i].change);
        EXPECT_EQ(fields[4], bytes(expected[i].key));
        EXPECT_EQ(fields[5], expected[i].text);
    }
    // A number from the log; restore makes a new revision and keeps the key.
    BlurbRun restore = blurb({"restore", "b.txt", "1"});
    EXPECT_EQ(restore.exitCode, 0) << text(restore);
    EXPECT_EQ(restore.out, "restored revision 1 of " + bytes(files() + "/b.txt") + "\n");
    EXPECT_EQ(blurb({"get", "b.txt"}).out, "one\n");
    EXPECT_EQ(blurb({"log", "b.txt"}).out.count('\n'), 4);

    struct Refusal {
        const char* name;
        QByteArrayList command;
        int exitCode;
        QByteArray message;
    } refusals[] = {
        {"a revision of another description", {"restore", "b.txt", "99"}, 1, "revision 99 is not one of b.txt"},
        {"not a number", {"restore", "b.txt", "x"}, 2, "\"x\" is not a revision number"},
        {"no history", {"restore", "none.txt"}, 1, "no history for none.txt"},
        {"no log", {"log", "none.txt"}, 1, "no history for none.txt"},
        {"another letter case is another file", {"log", "B.TXT"}, 1, "no history for B.TXT"},
        {"nothing deleted", {"deleted"}, 1, ""},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        const BlurbRun run = blurb(r.command);
        EXPECT_EQ(run.exitCode, r.exitCode) << text(run);
        EXPECT_TRUE(run.err.contains(r.message)) << text(run);
    }
}

// A deleted description comes back with its text, its date and, through the mirror, its comment.
TEST_F(BlurbHistory, RestoreOfADeletedDescriptionBringsBackItsTextAndComment)
{
    const QString a = file("a.txt");
    ok({"set", "a.txt", "kept for later"});
    execOnStore(storeFile(), R"(UPDATE Descriptions SET "Date Created" = '2020-02-03 00:00:00')");
    ok({"rm", "a.txt"});
    EXPECT_EQ(blurb({"get", "a.txt"}).exitCode, 1);
    const bool comments = commentsUnsupportedReason(m_dir->path()).isEmpty();
    if (comments) {
        EXPECT_EQ(getfattr(bytes(a)), "");
    }

    const BlurbRun deleted = blurb({"deleted"});
    EXPECT_EQ(deleted.exitCode, 0) << text(deleted);
    EXPECT_TRUE(deleted.out.endsWith("\tdeleted\t" + bytes(a) + "\tkept for later\n")) << text(deleted);

    const BlurbRun restore = blurb({"restore", "a.txt"});
    EXPECT_EQ(restore.exitCode, 0) << text(restore);
    EXPECT_EQ(restore.out, "restored revision 2 as " + bytes(a) + "\n");
    EXPECT_EQ(blurb({"get", "a.txt"}).out, "kept for later\n");
    EXPECT_EQ(queryLines(storeFile(), R"(SELECT "Date Created" FROM Descriptions)"), "2020-02-03 00:00:00");
    if (comments) {
        EXPECT_EQ(getfattr(bytes(a)), "kept for later");
    }
    EXPECT_EQ(blurb({"deleted"}).exitCode, 1);
}

TEST_F(BlurbHistory, TheBoundsOfTheHistoryAreSettings)
{
    file("a.txt");
    EXPECT_EQ(blurb({"config", "revisions"}).out, "50\n");
    EXPECT_EQ(blurb({"config", "deleted-days"}).out, "90\n");
    ok({"config", "revisions", "3"});
    ok({"config", "deleted-days", "7"});
    EXPECT_EQ(blurb({"config", "revisions"}).out, "3\n");
    EXPECT_EQ(blurb({"config", "deleted-days"}).out, "7\n");
    for (const char* text : {"1", "2", "3", "4", "5"})
        ok({"set", "a.txt", text});
    EXPECT_EQ(blurb({"log", "a.txt"}).out.count('\n'), 3);
    EXPECT_EQ(revisions(), 3);
    for (const char* bad : {"0", "many", "2x"}) {
        SCOPED_TRACE(bad);
        const BlurbRun run = blurb({"config", "revisions", bad});
        EXPECT_EQ(run.exitCode, 2) << text(run);
        EXPECT_TRUE(run.err.contains("at least 1")) << text(run);
    }
    EXPECT_EQ(blurb({"config", "revisions"}).out, "3\n");
}
