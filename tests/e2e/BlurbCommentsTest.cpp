// blurb and the desktop's file comments, and descript.ion files: the built executable on real
// files with real attributes.
#include "Blurb.h"
#include "support/CommentSupport.h"
#include "support/StoreFixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace bw;
using namespace bw::test;

namespace {

std::string text(const BlurbRun& run)
{
    return "exit " + std::to_string(run.exitCode) + "\nstdout: " + run.out.toStdString()
        + "\nstderr: " + run.err.toStdString();
}

class BlurbComments : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(m_dir.path()).mkpath("store");
        QDir(m_dir.path()).mkpath("config");
        QDir(m_dir.path()).mkpath("files");
    }
    QString files() const { return m_dir.filePath("files"); }
    QString file(const QString& name) const
    {
        const QString path = files() + '/' + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile(path).open(QIODevice::Append);
        return path;
    }
    QString storeFile(const char* folder = "store") const { return m_dir.filePath(folder) + "/Blurbase.mdb"; }
    BlurbRun blurb(const QByteArrayList& arguments, const char* store = "store") const
    {
        return runProgram(blurbProgram(), arguments, {m_dir.filePath(store), files(), {}},
            {"XDG_CONFIG_HOME=" + QFile::encodeName(m_dir.filePath("config"))}, {"XDG_CONFIG_HOME"});
    }
    static QByteArray bytes(const QString& path) { return QFile::encodeName(path); }

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(BlurbComments, TheMirrorFollowsSetAndRmAndItsSwitch)
{
    BW_SKIP_WITHOUT_COMMENTS(files());
    const QString a = file("a.txt");
    EXPECT_EQ(blurb({"config", "mirror"}).out, "on\n");
    BlurbRun run = blurb({"set", "a.txt", "first"});
    ASSERT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(getfattr(bytes(a)), "first");
    run = blurb({"rm", "a.txt"});
    ASSERT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(getfattr(bytes(a)), QByteArray());

    run = blurb({"config", "mirror", "off"});
    ASSERT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(blurb({"config", "mirror"}).out, "off\n");
    blurb({"set", "a.txt", "not mirrored"});
    EXPECT_EQ(getfattr(bytes(a)), QByteArray());
    blurb({"config", "mirror", "on"});

    struct Case {
        const char* what;
        QByteArrayList arguments;
    } usage[] = {
        {"a value that is neither on nor off", {"config", "mirror", "maybe"}},
        {"a setting there is not", {"config", "colour", "on"}},
        {"an unknown format", {"import", "--format", "xml", "x"}},
    };
    for (const Case& c : usage) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(blurb(c.arguments).exitCode, 2);
    }
}

// A comment that cannot be written is counted, listed with -v, and the store's write stands.
TEST_F(BlurbComments, FailedCommentsAreCountedAndListedWithVerbose)
{
    BW_SKIP_WITHOUT_COMMENTS(files());
    const QString fifo = files() + "/pipe";
    ASSERT_EQ(::mkfifo(bytes(fifo).constData(), 0600), 0);
    BlurbRun run = blurb({"set", "pipe", "kept in the store"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(run.err, "blurb: 1 file comment(s) could not be written (-v lists them)\n");
    EXPECT_EQ(blurb({"get", "pipe"}).out, "kept in the store\n");
    run = blurb({"set", "-v", "pipe", "changed"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(run.err,
        "blurb: 1 file comment(s) could not be written:\n  " + bytes(fifo)
            + ": no permission to change the comment (Operation not permitted)\n");
}

TEST_F(BlurbComments, ImportFromAndExportToComments)
{
    BW_SKIP_WITHOUT_COMMENTS(files());
    setfattr(bytes(file("from/a.txt")), "comment a");
    setfattr(bytes(file("from/b.txt")), "theirs");
    file("to/c.txt");
    blurb({"config", "mirror", "off"});
    blurb({"set", "from/b.txt", "ours"});
    blurb({"set", "to/c.txt", "to the comment"});
    blurb({"set", "to/gone.txt", "no file"});

    BlurbRun run = blurb({"import", "--from-comments", "from"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(run.out,
        "found 2\nadded 1\nunchanged 0\nconflicts 1\nunreadable 0\nskipped 0\nunsupported 0\n"
        "changed\tcomment\t"
            + bytes(files() + "/from/b.txt") + "\tours\ttheirs\n");
    EXPECT_EQ(blurb({"get", "from/a.txt", "from/b.txt"}).out, "comment a\nours\n");

    run = blurb({"export", "--to-comments", "to"});
    EXPECT_EQ(run.exitCode, 2) << text(run);
    EXPECT_EQ(run.out, "written 1\nunchanged 0\nconflicts 0\nfailed 1\n");
    EXPECT_EQ(getfattr(bytes(files() + "/to/c.txt")), "to the comment");
    EXPECT_EQ(getfattr(bytes(files() + "/from/b.txt")), "theirs") << "outside the folder";
    blurb({"config", "mirror", "on"});
}

// A comment that another program changed is never written over or removed without a choice: the
// mirror, export and import keep it, name it with both texts, and blurb conflicts settles it.
TEST_F(BlurbComments, CommentsChangedElsewhereWaitForAChoice)
{
    BW_SKIP_WITHOUT_COMMENTS(files());
    const QString a = file("a.txt"), b = file("b.txt"), c = file("c.txt");
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        ASSERT_EQ(blurb({"set", name, QByteArray("ours ") + name}).exitCode, 0);
    setfattr(bytes(a), "theirs a");
    setfattr(bytes(b), "theirs b");

    // The mirror of a change keeps the other program's text and says where to see it.
    BlurbRun run = blurb({"set", "a.txt", "ours again"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(getfattr(bytes(a)), "theirs a");
    EXPECT_TRUE(run.err.contains("1 file comment(s) or descript.ion line(s) were changed by another program and kept"))
        << text(run);

    run = blurb({"export", "--to-comments", "."});
    EXPECT_EQ(run.exitCode, 1) << text(run);
    EXPECT_EQ(run.out,
        "written 0\nunchanged 1\nconflicts 2\nfailed 0\n"
        "changed\tcomment\t"
            + bytes(a) + "\tours again\ttheirs a\nchanged\tcomment\t" + bytes(b) + "\tours b.txt\ttheirs b\n");
    EXPECT_EQ(getfattr(bytes(b)), "theirs b");

    run = blurb({"import", "--from-comments", "--json", "."});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_TRUE(run.out.contains(
        "{\"copy\":\"comment\",\"path\":\"" + bytes(b) + "\",\"description\":\"ours b.txt\",\"found\":\"theirs b\"}\n"))
        << text(run);
    EXPECT_EQ(blurb({"get", "b.txt"}).out, "ours b.txt\n");

    run = blurb({"conflicts"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(run.out,
        "changed\tcomment\t" + bytes(a) + "\tours again\ttheirs a\nchanged\tcomment\t" + bytes(b)
            + "\tours b.txt\ttheirs b\n");

    struct Choice {
        const char* what;
        QByteArrayList arguments;
        QString path;
        QByteArray description;
        QByteArray comment;
    } choices[] = {
        {"keep ours", {"conflicts", "--keep-ours", "a.txt"}, a, "ours again", "ours again"},
        {"take theirs", {"conflicts", "--take-theirs", "b.txt"}, b, "theirs b", "theirs b"},
    };
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.what);
        run = blurb(choice.arguments);
        EXPECT_EQ(run.exitCode, 0) << text(run);
        EXPECT_EQ(blurb({"get", bytes(choice.path)}).out, choice.description + "\n");
        EXPECT_EQ(getfattr(bytes(choice.path)), choice.comment);
    }
    EXPECT_EQ(blurb({"conflicts"}).exitCode, 1);
    EXPECT_EQ(blurb({"conflicts", "--keep-ours", "a.txt"}).exitCode, 1) << "nothing left to settle";

    // Import decides when told to; export --force writes over.
    setfattr(bytes(a), "theirs again");
    setfattr(bytes(c), "theirs c");
    run = blurb({"import", "--from-comments", "--prefer", "copy", "a.txt"});
    EXPECT_EQ(run.exitCode, 2) << "a FOLDER operand";
    run = blurb({"import", "--from-comments", "--prefer", "copy", "."});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(blurb({"get", "a.txt", "c.txt"}).out, "theirs again\ntheirs c\n");
    setfattr(bytes(c), "theirs once more");
    run = blurb({"import", "--from-comments", "--prefer", "store", "."});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(getfattr(bytes(c)), "theirs c");
    setfattr(bytes(c), "and again");
    run = blurb({"conflicts", "--edit", "typed", "c.txt"});
    EXPECT_EQ(run.exitCode, 1) << "not known until something looked";
    run = blurb({"export", "--to-comments", "--force", "."});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(getfattr(bytes(c)), "theirs c");
    EXPECT_EQ(blurb({"import", "--prefer", "both", "--from-comments", "."}).exitCode, 2);
}

// export --format descript.ion, then import into an empty store, gives every description back.
TEST_F(BlurbComments, DescriptIonRoundTrip)
{
    const QString texts[][2] = {
        {"plain.txt", "one line"},
        {"with blank.txt", "a \"quoted\" word"},
        {QString::fromUtf8("sub/ünï cødé.txt"), QString::fromUtf8("zwei\nZeilen ✓")},
    };
    for (const auto& [name, description] : texts) {
        file(name);
        ASSERT_EQ(blurb({"set", name.toUtf8(), description.toUtf8()}).exitCode, 0);
    }
    BlurbRun run = blurb({"export", "--format", "descript.ion", "."});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(run.out, "files 2\nentries 3\nskipped 0\nconflicts 0\n");
    EXPECT_TRUE(QFile::exists(files() + "/sub/descript.ion"));

    QDir().mkpath(QFileInfo(storeFile("fresh")).path());
    run = blurb({"import", "--format", "descript.ion", "."}, "fresh");
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(run.out, "files 2\nadded 3\nchanged 0\nunchanged 0\nconflicts 0\n") << text(run);
    std::vector<Row> before = readRows(storeFile());
    std::vector<Row> after = readRows(storeFile("fresh"));
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].key, before[i].key);
        EXPECT_EQ(after[i].description, before[i].description);
    }
}

// d/A.txt and d/a.txt are two files on Linux, and shared one description: the second set
// overwrote the first's text and wrote its comment onto A.txt, and rm d/a.txt deleted A.txt's.
TEST_F(BlurbComments, FilesWhoseNamesDifferOnlyInLetterCaseKeepTheirOwn)
{
    BW_SKIP_WITHOUT_COMMENTS(files());
    const QString upper = file("d/A.txt");
    const QString lower = file("d/a.txt");
    EXPECT_EQ(blurb({"set", "d/A.txt", "for A"}).exitCode, 0);
    EXPECT_EQ(blurb({"set", "d/a.txt", "for a"}).exitCode, 0);
    EXPECT_EQ(blurb({"get", "d/A.txt", "d/a.txt"}).out, "for A\nfor a\n");
    EXPECT_EQ(getfattr(bytes(upper)), "for A");
    EXPECT_EQ(getfattr(bytes(lower)), "for a");
    EXPECT_EQ(blurb({"rm", "d/a.txt"}).exitCode, 0);
    EXPECT_EQ(blurb({"get", "d/A.txt"}).out, "for A\n");
    EXPECT_EQ(getfattr(bytes(upper)), "for A");
    EXPECT_EQ(getfattr(bytes(lower)), "");
    // A name-wide description still covers every file of that name, whatever its letter case.
    EXPECT_EQ(blurb({"set", "--name", "elsewhere/README", "every readme"}).exitCode, 0);
    EXPECT_EQ(blurb({"get", "d/readme", "d/ReadMe"}).out, "every readme\nevery readme\n");
    // Inside a folder is the same rule everywhere: d holds A.txt, D (another folder) nothing.
    file("D/other.txt");
    EXPECT_EQ(blurb({"ls", "d"}).out.count('\n'), 1);
    EXPECT_EQ(blurb({"ls", "D"}).exitCode, 1);
    EXPECT_TRUE(blurb({"export", "--to-comments", "d"}).out.contains("unchanged 1\n"));
    EXPECT_TRUE(blurb({"export", "--to-comments", "D"}).out.startsWith("written 0\nunchanged 0\n"));
}

// A descript.ion line that another program changed is a copy like a comment: the export keeps it
// and lists it (exit 1) unless forced, and the import names it with both texts and takes --prefer.
TEST_F(BlurbComments, DescriptIonLinesChangedElsewhereWaitForAChoice)
{
    file("d/a.txt");
    const QString ion = files() + "/d/descript.ion";
    auto writeIon = [&](const QByteArray& bytes) {
        QFile f(ion);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    auto readIon = [&] {
        QFile f(ion);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    blurb({"config", "mirror", "off"});
    ASSERT_EQ(blurb({"set", "d/a.txt", "ours"}).exitCode, 0);
    writeIon("a.txt theirs\r\n");

    BlurbRun run = blurb({"export", "--format", "descript.ion", "d"});
    EXPECT_EQ(run.exitCode, 1) << text(run);
    EXPECT_EQ(run.out,
        "files 0\nentries 0\nskipped 0\nconflicts 1\nchanged\tdescript.ion\t" + bytes(files() + "/d/a.txt")
            + "\tours\ttheirs\n");
    EXPECT_EQ(readIon(), "a.txt theirs\r\n");

    run = blurb({"import", "--format", "descript.ion", "d"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(run.out,
        "files 1\nadded 0\nchanged 0\nunchanged 0\nconflicts 1\nchanged\tdescript.ion\t" + bytes(files() + "/d/a.txt")
            + "\tours\ttheirs\n");
    EXPECT_EQ(blurb({"get", "d/a.txt"}).out, "ours\n");
    EXPECT_TRUE(blurb({"conflicts"}).out.contains("descript.ion")) << "waits in the list";

    run = blurb({"import", "--format", "descript.ion", "--prefer", "copy", "d"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(blurb({"get", "d/a.txt"}).out, "theirs\n");

    writeIon("a.txt changed again\r\n");
    run = blurb({"export", "--format", "descript.ion", "--force", "d"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(readIon(), "a.txt theirs\r\n") << "the file keeps its form: no byte-order mark";
    blurb({"config", "mirror", "on"});
}
