#include "comments/CommentMirror.h"
#include "comments/CommentImport.h"
#include "settings/Settings.h"
#include "store/Store.h"
#include "support/CommentSupport.h"
#include "support/StoreFixture.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace bw;
using namespace bw::test;

namespace {

class Files {
public:
    Files() { QDir(m_dir.path()).mkpath("sub"); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QByteArray bytes(const QString& name) const { return QFile::encodeName(path(name)); }
    QString make(const QString& name) const
    {
        QFile(path(name)).open(QIODevice::WriteOnly);
        return path(name);
    }
    const QTemporaryDir& dir() const { return m_dir; }

private:
    QTemporaryDir m_dir;
};

// The mirror switch, turned back on when a test ends.
struct MirrorOff {
    MirrorOff() { setMirrorCommentsEnabled(false); }
    ~MirrorOff() { setMirrorCommentsEnabled(true); }
};

} // namespace

TEST(CommentMirrorTest, ChangesReachTheFilesComments)
{
    Files f;
    BW_SKIP_WITHOUT_COMMENTS(f.dir().path());
    const QString a = f.make("a.txt"), b = f.make("b.txt"), c = f.make("c.txt");

    // A new description, then a change of its text.
    MirrorReport r = mirrorChanges({{"", "", a, "first"}});
    EXPECT_EQ(r.written, 1);
    EXPECT_EQ(getfattr(f.bytes("a.txt")), "first");
    mirrorChanges({{a, "first", a, "second"}});
    EXPECT_EQ(getfattr(f.bytes("a.txt")), "second");
    EXPECT_EQ(mirrorChanges({{a, "second", a, "second"}}).unchanged, 1);

    // A re-key moves the comment; a delete takes it away.
    r = mirrorChanges({{a, "second", b, "second"}});
    EXPECT_EQ(getfattr(f.bytes("a.txt")), QByteArray());
    EXPECT_EQ(getfattr(f.bytes("b.txt")), "second");
    EXPECT_EQ(r.removed, 1);
    mirrorChanges({{b, "second", "", ""}});
    EXPECT_EQ(getfattr(f.bytes("b.txt")), QByteArray());

    // A comment that another tool changed since survives the delete and the re-key.
    mirrorChanges({{"", "", c, "ours"}});
    setfattr(f.bytes("c.txt"), "theirs");
    r = mirrorChanges({{c, "ours", "", ""}, {c, "ours", "a.txt", "ours"}});
    EXPECT_EQ(r.kept, 2);
    EXPECT_EQ(getfattr(f.bytes("c.txt")), "theirs");

    // Re-keyed to a bare name: the path loses our comment, the name-wide key gets none.
    mirrorChanges({{"", "", a, "wide"}});
    mirrorChanges({{a, "wide", "a.txt", "wide"}});
    EXPECT_EQ(getfattr(f.bytes("a.txt")), QByteArray());

    {
        MirrorOff off;
        EXPECT_EQ(mirrorChanges({{"", "", a, "not mirrored"}}).written, 0);
        EXPECT_EQ(getfattr(f.bytes("a.txt")), QByteArray());
    }
}

// Where the attribute cannot be written, the report says why, path by path.
TEST(CommentMirrorTest, FailuresAreReportedNotThrown)
{
    Files f;
    BW_SKIP_WITHOUT_COMMENTS(f.dir().path());
    const QString fifo = f.path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = f.make("big.txt");
    const MirrorReport r = mirrorChanges({{"", "", fifo, "x"}, {"", "", big, QString(40000, QChar(0x00E9))},
        {"", "", "/proc/self/comm", "x"}, {"", "", f.path("gone.txt"), "x"}});
    ASSERT_EQ(r.failures.size(), 4u);
    EXPECT_EQ(r.failures[0].result.failure, CommentFailure::NoPermission);
    EXPECT_EQ(r.failures[1].result.failure, CommentFailure::TooLong);
    EXPECT_EQ(r.failures[2].result.failure, CommentFailure::NotSupported);
    EXPECT_EQ(r.failures[3].result.failure, CommentFailure::NoFile);
    EXPECT_EQ(r.written, 0);
}

// A batch large enough to be spread over threads writes every file once, with its own text.
TEST(CommentMirrorTest, LargeBatchesWriteEveryFile)
{
    Files f;
    BW_SKIP_WITHOUT_COMMENTS(f.dir().path());
    std::vector<DescriptionChange> changes;
    for (int i = 0; i < 2000; ++i)
        changes.push_back({"", "", f.make(QStringLiteral("sub/%1").arg(i)), QStringLiteral("text %1").arg(i)});
    const MirrorReport r = mirrorChanges(changes);
    EXPECT_EQ(r.written, 2000);
    EXPECT_TRUE(r.failures.empty());
    for (int i : {0, 777, 1999})
        EXPECT_EQ(systemFileComments().read(QFile::encodeName(f.path(QStringLiteral("sub/%1").arg(i)))),
            QStringLiteral("text %1").arg(i));
}

class CommentImport : public StoreFixture { };

TEST_F(CommentImport, WalkMergesCommentsAndCountsConflicts)
{
    Files f;
    BW_SKIP_WITHOUT_COMMENTS(f.dir().path());
    QDir(f.path("")).mkpath("sub/deeper");
    f.make("new.txt");
    f.make("same.txt");
    f.make("other.txt");
    f.make("sub/deeper/n.txt");
    f.make("plain.txt");
    setfattr(f.bytes("new.txt"), "from the file manager");
    setfattr(f.bytes("same.txt"), "already here");
    setfattr(f.bytes("other.txt"), "theirs");
    setfattr(f.bytes("sub/deeper/n.txt"), QString::fromUtf8("tief ✓").toUtf8());
    setfattr(f.bytes("sub"), "a folder");
    // A link is not followed: the comment of what it points to is found once, at its own path.
    ASSERT_EQ(::symlink(f.bytes("new.txt").constData(), f.bytes("link").constData()), 0);
    insert({f.path("same.txt"), "already here", "2020-01-02 00:00:00"});
    insert({f.path("other.txt"), "ours", "2020-01-02 00:00:00"});

    const CommentImportResult r = importFileComments(QFile::encodeName(f.dir().path()));
    EXPECT_EQ(r.found, 5);
    EXPECT_EQ(r.added, 3);
    EXPECT_EQ(r.unchanged, 1);
    EXPECT_EQ(r.conflicts, 1);
    EXPECT_FALSE(r.stopped);
    const QString today = QDate::currentDate().toString("yyyy-MM-dd") + " 00:00:00";
    EXPECT_EQ(rows(),
        (std::vector<Row>{{f.path("new.txt"), "from the file manager", today},
            {f.path("other.txt"), "ours", "2020-01-02 00:00:00"},
            {f.path("same.txt"), "already here", "2020-01-02 00:00:00"}, {f.path("sub"), "a folder", today},
            {f.path("sub/deeper/n.txt"), QString::fromUtf8("tief ✓"), today}}));
    EXPECT_EQ(commentImportSummary(r),
        "File comments found: 5\rAdded as descriptions: 3\rAlready the same description: 1\r"
        "Conflicts (Blurbwise's description was kept): 1");
}

TEST_F(CommentImport, ExportWritesEveryPathBelowTheFolder)
{
    Files f;
    BW_SKIP_WITHOUT_COMMENTS(f.dir().path());
    f.make("a.txt");
    f.make("sub/b.txt");
    insert({f.path("a.txt"), "A", "2020-01-02 00:00:00"});
    insert({f.path("sub/b.txt"), "B", "2020-01-02 00:00:00"});
    insert({f.path("sub/gone.txt"), "G", "2020-01-02 00:00:00"});
    insert({"a.txt", "name-wide", "2020-01-02 00:00:00"});
    MirrorOff off; // the export writes whatever the setting says
    const MirrorReport below = exportToComments(f.path("sub"));
    EXPECT_EQ(below.written, 1);
    ASSERT_EQ(below.failures.size(), 1u);
    EXPECT_EQ(below.failures[0].path, f.bytes("sub/gone.txt"));
    EXPECT_EQ(getfattr(f.bytes("a.txt")), QByteArray());
    EXPECT_EQ(getfattr(f.bytes("sub/b.txt")), "B");
    const MirrorReport all = exportToComments("/");
    EXPECT_EQ(all.written, 1);
    EXPECT_EQ(all.unchanged, 1);
    EXPECT_EQ(getfattr(f.bytes("a.txt")), "A");
}
