#include "comments/CommentMirror.h"
#include "comments/ChangedElsewhere.h"
#include "comments/CommentImport.h"
#include "flows/Describe.h"
#include "platform/EventPump.h"
#include "settings/Settings.h"
#include "store/Copies.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/Store.h"
#include "store/StoredDate.h"
#include "store/TableCursor.h"
#include "support/CommentSupport.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreFixture.h"
#include "support/TestClock.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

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

// The store's writes, each as the windows make it through the table cursor.
class CommentMirror : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        installCommentMirror();
    }
    void TearDown() override
    {
        flushCommentMirror();
        setDescriptionCommittedListener({});
        StoreFixture::TearDown();
    }
    // Creates or changes key's description.
    void store(const QString& key, const QString& text)
    {
        TableCursor& rs = *rsDescriptions;
        rs.seek(key);
        if (rs.noMatch()) {
            rs.addNew();
            rs.setField(TableCursor::FileName, key);
            rs.setField(TableCursor::DateCreated, "2020-01-02 00:00:00");
        } else {
            rs.edit();
        }
        rs.setField(TableCursor::Description, text);
        rs.update();
    }
    void rekey(const QString& from, const QString& to)
    {
        rsDescriptions->seek(from);
        rsDescriptions->edit();
        rsDescriptions->setField(TableCursor::FileName, to);
        rsDescriptions->update();
    }
    void remove(const QString& key)
    {
        rsDescriptions->seek(key);
        rsDescriptions->deleteRecord();
    }
    QByteArray comment(const QString& path)
    {
        flushCommentMirror();
        return getfattr(QFile::encodeName(path));
    }
};

TEST_F(CommentMirror, ChangesReachTheFilesComments)
{
    Files f;
    BW_SKIP_WITHOUT_COMMENTS(f.dir().path());
    const QString a = f.make("a.txt"), b = f.make("b.txt"), c = f.make("c.txt");

    store(a, "first");
    EXPECT_EQ(comment(a), "first");
    store(a, "second");
    EXPECT_EQ(comment(a), "second");

    rekey(a, b);
    EXPECT_EQ(comment(a), QByteArray());
    EXPECT_EQ(comment(b), "second");
    remove(b);
    EXPECT_EQ(comment(b), QByteArray());
    const MirrorReport r = takeMirrorReport();
    EXPECT_EQ(r.written, 3);
    EXPECT_EQ(r.removed, 2);

    // A comment that another tool changed since survives a re-key and a delete.
    store(c, "ours");
    EXPECT_EQ(comment(c), "ours");
    setfattr(f.bytes("c.txt"), "theirs");
    rekey(c, a);
    EXPECT_EQ(comment(a), "ours");
    remove(a);
    // A new description of the path does not write over the other program's comment either.
    store(c, "ours again");
    EXPECT_EQ(comment(c), "theirs");
    remove(c);
    EXPECT_EQ(comment(c), "theirs");
    EXPECT_EQ(takeMirrorReport().kept, 3);

    // To a bare name: the path loses our comment, and the name-wide key gets none.
    store(a, "wide");
    rekey(a, "a.txt");
    EXPECT_EQ(comment(a), QByteArray());
    store("b.txt", "never mirrored");
    EXPECT_EQ(comment(b), QByteArray());

    {
        MirrorOff off;
        store(b, "not mirrored");
        EXPECT_EQ(comment(b), QByteArray());
    }
}

// A comment written in another file manager starts the create box, so one Enter keeps it.
// A link keeps its own key, but its description was written to the comment of the file it points
// to, over that file's own.
TEST_F(CommentMirror, ALinksDescriptionNeverReachesTheFileItPointsTo)
{
    Files f;
    BW_SKIP_WITHOUT_COMMENTS(f.dir().path());
    const QString target = f.make("target.txt");
    const QString link = f.path("link.txt");
    ASSERT_EQ(::symlink("target.txt", QFile::encodeName(link).constData()), 0);
    store(target, "the target's");
    store(link, "the link's");
    EXPECT_EQ(comment(target), "the target's");
    remove(link);
    EXPECT_EQ(comment(target), "the target's");
}

TEST_F(CommentMirror, AnExistingCommentStartsTheCreateBox)
{
    Files f;
    BW_SKIP_WITHOUT_COMMENTS(f.dir().path());
    const QString a = f.make("a.txt");
    setfattr(f.bytes("a.txt"), QString::fromUtf8("set elsewhere ✓").toUtf8());
    ScriptedPrompter prompter;
    prompter.type(QString::fromUtf8("set elsewhere ✓")).answer(Prompter::No);
    DescribePath(a);
    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_EQ(prompter.calls()[0].title, "Create Description for a.txt");
    EXPECT_EQ(prompter.calls()[0].defaultText, QString::fromUtf8("set elsewhere ✓"));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].description, QString::fromUtf8("set elsewhere ✓"));
    EXPECT_EQ(takeMirrorReport().unchanged, 1);
}

// Where the attribute cannot be written the store's write stands, and the report says why.
TEST_F(CommentMirror, FailuresLeaveTheStoresWriteStanding)
{
    Files f;
    BW_SKIP_WITHOUT_COMMENTS(f.dir().path());
    const QString fifo = f.path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = f.make("big.txt");
    // 65,536 characters fit the store; their 131,072 bytes fit no file system's attribute.
    const QString longText(65536, QChar(0x00E9));
    struct Case {
        const char* what;
        QString key;
        QString text;
        CommentFailure failure;
    } cases[] = {
        {"no permission: user attributes are refused on a named pipe", fifo, "x", CommentFailure::NoPermission},
        {"too long", big, longText, CommentFailure::TooLong},
        {"not supported: procfs keeps no user attributes", "/proc/self/comm", "x", CommentFailure::NotSupported},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Root may write the attributes of any file; for everyone else a file without write
    // permission refuses them (EACCES).
    if (::geteuid() != 0) {
        const QString readOnly = f.make("read-only.txt");
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
        all.push_back({"no permission: a read-only file", readOnly, "x", CommentFailure::NoPermission});
    } else {
        std::printf("[ NOTE ] running as root: the read-only file's case (EACCES) is left out\n");
    }
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        store(c.key, c.text);
        const MirrorReport r = takeMirrorReport();
        ASSERT_EQ(r.failures.size(), 1u);
        EXPECT_EQ(r.failures[0].result.failure, c.failure);
        rsDescriptions->seek(c.key);
        ASSERT_FALSE(rsDescriptions->noMatch());
        EXPECT_EQ(rsDescriptions->text(TableCursor::Description), c.text);
    }
}

// The real comments, with a count of the calls made for each path; the mirror's workers call it
// from several threads.
class CountedComments final : public FileComments {
public:
    std::optional<QString> read(const QByteArray& path, CommentResult* result) override
    {
        note(path);
        return systemFileComments().read(path, result);
    }
    CommentResult write(const QByteArray& path, const QString& text) override
    {
        note(path);
        return systemFileComments().write(path, text);
    }
    CommentResult remove(const QByteArray& path) override
    {
        note(path);
        return systemFileComments().remove(path);
    }
    int calls(const QString& path)
    {
        std::lock_guard lock(m_mutex);
        return m_calls.value(QFile::encodeName(path));
    }

private:
    void note(const QByteArray& path)
    {
        std::lock_guard lock(m_mutex);
        ++m_calls[path];
    }
    std::mutex m_mutex;
    QHash<QByteArray, int> m_calls;
};

// "blurb set" of a path that is not on disk, or an import of keys whose files lie elsewhere,
// reported every such key as a comment that could not be written. Such a write looks at the path
// once (the identity's stat) and leaves the comments alone: nothing is read, written or queued.
TEST_F(CommentMirror, AKeyWhoseFileIsNotThereIsNoFailureAndCostsNoCommentCall)
{
    Files f;
    BW_SKIP_WITHOUT_COMMENTS(f.dir().path());
    CountedComments counted;
    FileComments::install(&counted);
    const QString present = f.make("present.txt");
    const QString removed = f.make("removed.txt");
    store(removed, "its file goes next");
    flushCommentMirror();
    ASSERT_TRUE(QFile::remove(removed));
    const int removedCalls = counted.calls(removed);
    const struct {
        const char* what;
        QString key;
        std::function<void(const QString&)> write;
    } cases[] = {
        {"a new key", f.path("not-made-yet.txt"), [&](const QString& k) { store(k, "a note for later"); }},
        {"a key below a missing folder", f.path("no-such-folder/a.txt"), [&](const QString& k) { store(k, "x"); }},
        {"a key whose file was removed", removed, [&](const QString& k) { store(k, "changed"); }},
        {"an import's merge", f.path("imported.txt"),
            [&](const QString& k) {
                Transaction batch(*dbDescriptions);
                rsDescriptions->merge(k, QString("imported"), QString("2024-01-01 00:00:00"));
                batch.commit();
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = c.key == removed ? removedCalls : 0;
        c.write(c.key);
        flushCommentMirror();
        EXPECT_EQ(counted.calls(c.key), before);
        EXPECT_EQ(queuedCount(*dbDescriptions), 0);
    }
    store(present, "here");
    const MirrorReport r = takeMirrorReport();
    EXPECT_TRUE(r.failures.empty());
    EXPECT_EQ(r.written, 2) << "the removed file's first text, and the present file's";
    EXPECT_GT(counted.calls(present), 0);
    EXPECT_EQ(comment(present), "here");
    FileComments::reset();
}

// A batch that an import commits at once is written by several threads, every file once.
TEST_F(CommentMirror, LargeBatchesWriteEveryFile)
{
    Files f;
    BW_SKIP_WITHOUT_COMMENTS(f.dir().path());
    {
        Transaction t(*dbDescriptions);
        for (int i = 0; i < 2000; ++i)
            store(f.make(QStringLiteral("sub/%1").arg(i)), QStringLiteral("text %1").arg(i));
        store(f.path("sub/7"), "changed in the same batch");
        t.commit();
    }
    const MirrorReport r = takeMirrorReport();
    EXPECT_EQ(r.written, 2001);
    EXPECT_TRUE(r.failures.empty());
    EXPECT_EQ(comment(f.path("sub/7")), "changed in the same batch");
    for (int i : {0, 777, 1999})
        EXPECT_EQ(comment(f.path(QStringLiteral("sub/%1").arg(i))), QStringLiteral("text %1").arg(i).toUtf8());
}

// A transaction's paths reach the queue, and their copies' rows are read, in one statement for all:
// every path must come back exactly as it was named, whatever characters it holds.
class Copies : public StoreFixture { };

TEST_F(Copies, ABatchOfPathsIsQueuedReadAndForgottenAsNamed)
{
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"plain", QStringLiteral("/tmp/a/plain.txt")},
        {"a quote", QStringLiteral("/tmp/a/say \"hi\".txt")},
        {"a backslash", QStringLiteral("/tmp/a/back\\slash\\")},
        {"a line break and a tab", QStringLiteral("/tmp/a/two\nlines\t.txt")},
        {"control characters", QStringLiteral("/tmp/a/bell\x01\x1f\x7f")},
        {"JSON of its own", QStringLiteral("/tmp/a/[\"x\",\"y\"]")},
        {"letters beyond ASCII", QString::fromUtf8("/tmp/a/r\u00e9sum\u00e9 \u65e5\u672c \U0001F600.odt")},
        {"a different letter case", QStringLiteral("/tmp/a/PLAIN.txt")},
    };
    Database& db = *dbDescriptions;
    std::vector<QString> paths;
    for (const auto& c : cases)
        paths.push_back(c.path);
    {
        Transaction t(db);
        queueMirror(db, paths);
        queueMirror(db, {paths[0], paths[1]}); // queued twice, kept once
        t.commit();
    }
    std::vector<QString> sorted = paths;
    std::sort(sorted.begin(), sorted.end(), [](const QString& x, const QString& y) { return x.toUtf8() < y.toUtf8(); });
    EXPECT_EQ(queuedPaths(db), sorted);

    // Rows written the ordinary way, one bound path each, are found for the same names.
    Statement row(db, R"(INSERT INTO Copies ("Path", "Copy", "Written") VALUES (?1, ?2, ?3))");
    for (size_t i = 0; i < paths.size(); i += 2) {
        row.bind(1, paths[i]).bind(2, qint64(i % 4 == 0 ? 0 : 1)).bind(3, QStringLiteral("text %1").arg(i));
        row.step();
        row.reset();
    }
    const std::vector<PathCopyRows> found = copyRowsOf(db, paths);
    ASSERT_EQ(found.size(), (paths.size() + 1) / 2);
    for (const PathCopyRows& p : found) {
        const auto at = std::find(paths.begin(), paths.end(), p.path);
        ASSERT_NE(at, paths.end()) << p.path.toStdString();
        const size_t i = size_t(at - paths.begin());
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(i % 2, 0u);
        const std::optional<CopyRow>& kind = i % 4 == 0 ? p.rows.comment : p.rows.entry;
        ASSERT_TRUE(kind.has_value());
        EXPECT_EQ(kind->written, QStringLiteral("text %1").arg(i));
        EXPECT_FALSE((i % 4 == 0 ? p.rows.entry : p.rows.comment).has_value());
    }

    // Forgetting some leaves exactly the others.
    std::vector<QString> forgotten, kept;
    for (size_t i = 0; i < paths.size(); ++i)
        (i % 3 == 0 ? forgotten : kept).push_back(paths[i]);
    forgetQueued(db, forgotten);
    std::sort(kept.begin(), kept.end(), [](const QString& x, const QString& y) { return x.toUtf8() < y.toUtf8(); });
    EXPECT_EQ(queuedPaths(db), kept);
}

// The same names through the mirror: each file gets its comment and leaves the queue.
TEST_F(CommentMirror, FilesOfAnyNameWrittenInOneBatchGetTheirCommentsAndLeaveTheQueue)
{
    Files f;
    BW_SKIP_WITHOUT_COMMENTS(f.dir().path());
    const QStringList names = {QStringLiteral("say \"hi\""), QStringLiteral("back\\slash"),
        QStringLiteral("two\nlines"), QString::fromUtf8("r\u00e9sum\u00e9 \U0001F600")};
    {
        Transaction t(*dbDescriptions);
        for (const QString& name : names)
            store(f.make(name), "about " + name);
        t.commit();
    }
    flushCommentMirror(MirrorFlush::RecordAll);
    for (const QString& name : names)
        EXPECT_EQ(comment(f.path(name)), ("about " + name).toUtf8()) << name.toStdString();
    EXPECT_EQ(queuedCount(*dbDescriptions), 0);
    EXPECT_TRUE(takeMirrorReport().failures.empty());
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
        "Conflicts (Blurbwise's description was kept): 1\r    "
            + f.path("other.txt")
            + ": comment \"theirs\", description \"ours\"\r"
              "Changed Elsewhere, in the options menu, lists every conflict and lets you choose which text to keep.");

    // A folder chosen through a link to it is walked, under the link's path.
    QTemporaryDir elsewhere;
    const QString via = elsewhere.filePath("via");
    ASSERT_EQ(::symlink(f.bytes("sub").constData(), QFile::encodeName(via).constData()), 0);
    const CommentImportResult r2 = importFileComments(QFile::encodeName(via));
    EXPECT_EQ(r2.found, 2);
    EXPECT_EQ(r2.added, 2);

    // A file system without user attributes (procfs) is no failure, and the message says so.
    const CommentImportResult none = importFileComments("/proc/self/fdinfo");
    EXPECT_EQ(none.found, 0);
    EXPECT_EQ(none.unreadableComments, 0);
    EXPECT_GT(none.withoutComments, 0);
    EXPECT_TRUE(commentImportSummary(none).contains("Files and folders on a file system that keeps no comments: "));
}

// A comment holding a NUL, as another tool may write one, ended the whole import with an error,
// and none of the other comments was imported.
TEST_F(CommentImport, ACommentThatNoDescriptionMayHoldIsSkipped)
{
    Files f;
    BW_SKIP_WITHOUT_COMMENTS(f.dir().path());
    f.make("nul.txt");
    f.make("fine.txt");
    setfattr(f.bytes("nul.txt"), QByteArray("a\0b", 3));
    setfattr(f.bytes("fine.txt"), "fine");
    const CommentImportResult r = importFileComments(QFile::encodeName(f.dir().path()));
    EXPECT_EQ(r.found, 2);
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.skippedTexts, 1);
    EXPECT_EQ(rows(), (std::vector<Row>{{f.path("fine.txt"), "fine", todayAsStoredDate()}}));
    EXPECT_TRUE(commentImportSummary(r).endsWith(
        "\rSkipped, the comment holds a NUL character or more than 65536 characters: 1"));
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

namespace {
// A pump whose every call is a real one, and which asks the walk to stop after some entries.
class StoppingPump final : public EventPump {
public:
    StoppingPump(bool& stop, int after)
        : m_stop(stop)
        , m_after(after)
    {
    }

private:
    int pumpNow() override
    {
        if (--m_after == 0)
            m_stop = true;
        return 1;
    }
    TestClock m_clock{TestClock::EveryPump};
    bool& m_stop;
    int m_after;
};
} // namespace

// Stop ends the walk at once, and what it found until then is imported.
TEST_F(CommentImport, AStoppedWalkImportsWhatItFound)
{
    Files f;
    BW_SKIP_WITHOUT_COMMENTS(f.dir().path());
    for (int i = 0; i < 20; ++i) {
        f.make(QStringLiteral("sub/%1").arg(i));
        setfattr(f.bytes(QStringLiteral("sub/%1").arg(i)), "c");
    }
    bool stop = false;
    StoppingPump pump(stop, 5);
    const CommentImportResult r = importFileComments(QFile::encodeName(f.dir().path()), &pump, &stop);
    EXPECT_TRUE(r.stopped);
    EXPECT_GT(r.found, 0);
    EXPECT_LT(r.found, 20);
    EXPECT_EQ(qsizetype(rows().size()), r.added);
    EXPECT_EQ(r.added, r.found);
    EXPECT_TRUE(commentImportSummary(r).startsWith(
        "The search was stopped; the comments found until then were imported.\r\rFile comments found: "));
}

// The describe mode of a path whose comment another program changed shows both texts and asks
// which to keep: Yes keeps the comment's text, No Blurbwise's, Cancel decides later (the
// difference waits in the Changed Elsewhere list); the kept text goes to the description and the
// comment, and the usual question follows with it.
TEST_F(CommentMirror, TheDescribeModeAsksWhichChangedTextToKeep)
{
    const struct {
        const char* what;
        int answer;
        const char* description;
        const char* comment;
        bool listed;
    } cases[] = {
        {"yes keeps the comment's text", Prompter::Yes, "the file manager's", "the file manager's", false},
        {"no keeps Blurbwise's", Prompter::No, "blurbwise's", "blurbwise's", false},
        {"cancel decides later", Prompter::Cancel, "blurbwise's", "the file manager's", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Files f;
        BW_SKIP_WITHOUT_COMMENTS(f.dir().path());
        const QString a = f.make("a.txt");
        store(a, "blurbwise's");
        EXPECT_EQ(comment(a), "blurbwise's");
        setfattr(f.bytes("a.txt"), "the file manager's");

        ScriptedPrompter prompter;
        prompter.answer(c.answer);
        if (c.answer != Prompter::Cancel)
            prompter.answer(Prompter::No);
        DescribePath(a);
        flushCommentMirror(MirrorFlush::RecordAll);
        ASSERT_GE(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].text,
            "The file's comment was changed by another program:\r\rthe file manager's\r\rBlurbwise's description "
            "is:\r\rblurbwise's\r\rClick 'Yes' to keep the comment's text, 'No' to keep Blurbwise's description, or "
            "'Cancel' to decide later. You can change the one you keep next.");
        EXPECT_EQ(prompter.calls()[0].flags, Prompter::YesNoCancel | Prompter::IconQuestion);
        if (c.answer != Prompter::Cancel) {
            ASSERT_EQ(prompter.calls().size(), 2u);
            EXPECT_EQ(prompter.calls()[1].text,
                QString::fromUtf8(c.description) + "\r\rDo you want to modify this description?");
        } else {
            EXPECT_EQ(prompter.calls().size(), 1u);
        }
        rsDescriptions->seek(a);
        EXPECT_EQ(rsDescriptions->text(TableCursor::Description), c.description);
        EXPECT_EQ(comment(a), c.comment);
        EXPECT_EQ(changedElsewhere().size(), c.listed ? 1u : 0u);
        remove(a);
        flushCommentMirror(MirrorFlush::RecordAll);
        dbDescriptions->exec("DELETE FROM Copies");
    }
}
