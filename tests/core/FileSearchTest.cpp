#include "search/FileSearch.h"
#include "AppError.h"
#include "platform/EventPump.h"
#include "search/FindRequest.h"
#include "search/RowCells.h"
#include "support/FixtureTree.h"
#include "support/ScriptedPrompter.h"
#include "support/SearchWalk.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace bw;
using namespace bw::test;

namespace {

QByteArray relative(const FixtureTree& tree, const QByteArray& path)
{
    return path.mid(tree.root().size() + 1);
}

// Depth first with a folder's own matches first: within the rows, every folder's subtree is one
// unbroken run, and the folder's own rows open it.
void expectDepthFirst(const std::vector<FoundRow>& rows)
{
    std::map<QByteArray, std::pair<size_t, size_t>> span; // subtree -> first, last row
    std::map<QByteArray, size_t> ownLast;
    std::map<QByteArray, size_t> firstBelow;
    for (size_t i = 0; i < rows.size(); ++i) {
        const QByteArray& folder = rows[i].rawFolder;
        ownLast[folder] = i;
        for (QByteArray up = folder;;) {
            auto [it, added] = span.try_emplace(up, i, i);
            it->second.second = i;
            if (up != folder)
                firstBelow.try_emplace(up, i);
            const qsizetype slash = up.lastIndexOf('/');
            if (slash <= 0)
                break;
            up.truncate(slash);
        }
    }
    for (const auto& [folder, s] : span) {
        size_t inside = 0;
        for (size_t i = s.first; i <= s.second; ++i) {
            const QByteArray& f = rows[i].rawFolder;
            inside += f == folder || f.startsWith(folder + '/');
        }
        EXPECT_EQ(inside, s.second - s.first + 1) << "the rows below " << folder.constData() << " are interrupted";
        if (ownLast.count(folder) && firstBelow.count(folder)) {
            EXPECT_LT(ownLast[folder], firstBelow[folder]) << folder.constData() << " lists a subfolder's row first";
        }
    }
}

} // namespace

TEST(FileSearch, ListsTheExactRowsOfATree)
{
    ScriptedPrompter prompter;
    FixtureTree tree;
    const std::time_t later = FixtureTree::defaultTime() + 3600;
    tree.file("a.txt", 1500)
        .file("b.md", 10)
        .folder("report.txt", later)
        .file("report.txt/inner.txt", 2048)
        .file("report.txt/notes", 5)
        .folder("sub")
        .file("sub/deep.TXT", 0)
        .folder("sub/empty")
        .seal();

    Walk walk;
    walk.run("*.txt", tree.root());

    struct Row {
        QByteArray folder;
        QByteArray name;
        QString size;
        QString modified;
        bool operator<(const Row& o) const { return std::tie(folder, name) < std::tie(o.folder, o.name); }
        bool operator==(const Row& o) const = default;
    };
    const QString at = "1/17/2000 3:04:05 PM";
    const std::set<Row> expected = {
        {"", "a.txt", "1.5 KB", at},
        {"", "report.txt", "", "1/17/2000 4:04:05 PM"},
        {"report.txt", "inner.txt", "2.04 KB", at},
        {"sub", "deep.TXT", "0 KB", at},
    };
    std::set<Row> found;
    for (const FoundRow& r : walk.sink.rows) {
        EXPECT_EQ(r.name, QFile::decodeName(r.rawName));
        EXPECT_EQ(r.inFolder, QFile::decodeName(r.rawFolder));
        const QByteArray folder = r.rawFolder == tree.root() ? QByteArray() : relative(tree, r.rawFolder);
        found.insert({folder, r.rawName, r.size, r.modified});
    }
    EXPECT_EQ(found.size(), walk.sink.rows.size()) << "a row was listed twice";
    EXPECT_TRUE(found == expected);
    // The root's own matches come first, then each subfolder's.
    ASSERT_EQ(walk.sink.rows.size(), 4u);
    EXPECT_EQ(walk.sink.rows[0].rawFolder, tree.root());
    EXPECT_EQ(walk.sink.rows[1].rawFolder, tree.root());
    expectDepthFirst(walk.sink.rows);
    // Every folder is entered once, and the status names it as In Folder does.
    const std::vector<QString> folders = walk.sink.folders;
    EXPECT_EQ(std::set<QString>(folders.begin(), folders.end()).size(), folders.size());
    EXPECT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders.front(), QFile::decodeName(tree.root()));
}

TEST(FileSearch, AllFilesListsEveryEntryButDotAndDotDot)
{
    ScriptedPrompter prompter;
    FixtureTree tree;
    tree.file("plain").file(".hidden").folder("dir").file("dir/x.y").folder("dir/.git").seal();
    Walk walk;
    walk.run(findRequestFor("").pattern, tree.root());
    std::set<QByteArray> names;
    for (const FoundRow& r : walk.sink.rows)
        names.insert(r.rawName);
    EXPECT_EQ(names, (std::set<QByteArray>{"plain", ".hidden", "dir", "x.y", ".git"}));
    EXPECT_EQ(walk.sink.rows.size(), 5u);
}

TEST(FileSearch, ListsSymbolicLinksButNeverFollowsThem)
{
    ScriptedPrompter prompter;
    FixtureTree elsewhere;
    elsewhere.file("outside.txt").seal();
    FixtureTree tree;
    tree.folder("d")
        .file("d/in.txt")
        .symlink("loop", ".")
        .symlink("d/up", "..")
        .symlink("out", elsewhere.root())
        .symlink("dangling", "missing")
        .seal();

    Walk walk;
    walk.run("*", tree.root());
    std::set<QByteArray> expected;
    for (const char* p : {"d", "d/in.txt", "loop", "d/up", "out", "dangling"})
        expected.insert(tree.path(p));
    EXPECT_EQ(walk.paths(), expected);
    for (const FoundRow& r : walk.sink.rows) {
        if (r.rawName == "loop" || r.rawName == "out") {
            EXPECT_FALSE(r.size.isEmpty()) << "a link is listed as what it is, not as the folder it names";
        }
    }
}

TEST(FileSearch, NeverLeavesTheFileSystem)
{
    ScriptedPrompter prompter;
    FixtureTree tree;
    tree.file("top.txt").folder("mnt").folder("plain").file("plain/below.txt").seal();
    const QByteArray mountPoint = tree.path("mnt");
    if (::mount("fixture", mountPoint.constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a file system here";
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{mountPoint};
    QFile(QFile::decodeName(mountPoint + "/other.txt")).open(QIODevice::WriteOnly);

    Walk walk;
    walk.run("*.txt", tree.root());
    EXPECT_EQ(walk.paths(), (std::set<QByteArray>{tree.path("top.txt"), tree.path("plain/below.txt")}));
    for (const QString& f : walk.sink.folders)
        EXPECT_FALSE(f.endsWith("/mnt")) << "the walk entered another file system";
}

TEST(FileSearch, UnreadableFoldersAreSilent)
{
    ScriptedPrompter prompter; // any box fails the test
    FixtureTree tree;
    tree.folder("locked").file("locked/secret.txt").folder("open").file("open/found.txt").seal();
    ASSERT_EQ(::chmod(tree.path("locked").constData(), 0), 0);

    Walk walk;
    {
        WithoutDacOverride asAUser;
        walk.run("*.txt", tree.root());
    }
    EXPECT_EQ(walk.paths(), std::set<QByteArray>{tree.path("open/found.txt")});
    EXPECT_EQ(walk.unreadable, 1);
    EXPECT_TRUE(prompter.calls().empty());

    // A folder that goes away between being listed and being entered is no different.
    FixtureTree vanishing;
    vanishing.folder("a").file("a/x.txt").folder("gone").file("gone/y.txt").seal();
    Walk second;
    second.sink.onAdd = [&](const FoundRow&) {
        ::unlink(vanishing.path("gone/y.txt").constData());
        ::rmdir(vanishing.path("gone").constData());
    };
    second.run("*", vanishing.root());
    EXPECT_FALSE(second.paths().count(vanishing.path("gone/y.txt")));
}

TEST(FileSearch, KeepsTheBytesOfNamesThatAreNotUtf8)
{
    ScriptedPrompter prompter;
    FixtureTree tree;
    const QByteArray badFile = "bad\xff.txt";
    const QByteArray badFolder = "dir\xfe";
    tree.file(badFile).folder(badFolder).file(badFolder + "/in.txt").file("caf\xc3\xa9.txt").seal();

    Walk walk;
    walk.run("*.txt", tree.root());
    EXPECT_EQ(walk.paths(),
        (std::set<QByteArray>{tree.path(badFile), tree.path(badFolder + "/in.txt"), tree.path("caf\xc3\xa9.txt")}));
    for (const FoundRow& r : walk.sink.rows) {
        struct stat st;
        const QByteArray onDisk = r.rawFolder + '/' + r.rawName;
        EXPECT_EQ(::lstat(onDisk.constData(), &st), 0) << "the row's bytes name no entry: " << onDisk.constData();
        if (r.rawName == badFile) {
            EXPECT_EQ(r.name, QString("bad\uFFFD.txt"));
        }
    }
    // "?" is one character, whether it takes one byte (an invalid one) or two.
    Walk single;
    single.run("???\?.txt", tree.root());
    EXPECT_EQ(single.paths(), (std::set<QByteArray>{tree.path(badFile), tree.path("caf\xc3\xa9.txt")}));
}

TEST(FileSearch, TheCapEndsOnlyTheFolderWhereItIsMet)
{
    ScriptedPrompter prompter;
    FixtureTree tree;
    tree.file("r1.hit")
        .folder("x")
        .file("x/x1.hit")
        .file("x/x2.hit")
        .folder("x/below")
        .file("x/below/xb.hit")
        .folder("y")
        .file("y/y1.hit")
        .folder("y/below")
        .file("y/below/yb.hit")
        .folder("z")
        .file("z/nothing")
        .folder("z/below")
        .file("z/below/zb.hit")
        .seal();

    Walk walk;
    walk.run("*.hit", tree.root(), 2);
    ASSERT_EQ(walk.sink.rows.size(), 2u);
    EXPECT_EQ(walk.sink.rows[0].rawName, "r1.hit");
    // After the cap, each folder ends at its first match, so x/below and y/below are never
    // entered; z has none and is walked through, and so z/below is entered.
    std::set<QByteArray> entered;
    for (const QString& f : walk.sink.folders)
        entered.insert(relative(tree, QFile::encodeName(f)));
    EXPECT_EQ(entered, (std::set<QByteArray>{"", "x", "y", "z", "z/below"}));
}

TEST(FileSearch, StopsWhereItIsTold)
{
    struct Case {
        const char* name;
        bool byFlag; // else: the pump reports that no window is open
    } cases[] = {{"stop flag", true}, {"no window left", false}};
    for (const Case& c : cases) {
        ScriptedPrompter prompter;
        FixtureTree tree;
        for (int i = 0; i < 4; ++i) {
            const QByteArray folder = "f" + QByteArray::number(i);
            tree.folder(folder);
            // Folders, so that whatever entry a subfolder pass would look at first is one.
            for (int j = 0; j < 5; ++j)
                tree.folder(folder + "/hit" + QByteArray::number(j));
        }
        tree.seal();

        Walk walk;
        walk.pump.hook = [&]() {
            if (walk.sink.rows.size() < 7)
                return 1;
            walk.stop = c.byFlag;
            return c.byFlag ? 1 : 0;
        };
        walk.run("hit*", tree.root());
        EXPECT_EQ(walk.sink.rows.size(), 7u) << c.name;
        const std::set<QByteArray> foldersWithRows
            = {walk.sink.rows.front().rawFolder, walk.sink.rows.back().rawFolder};
        // The root, the first folder and its five, then the folder where the stop came.
        EXPECT_EQ(walk.sink.folders.size(), 8u) << c.name << ": no folder is entered after the stop";
        EXPECT_EQ(foldersWithRows.size(), 2u) << c.name;
    }
}

TEST(FileSearch, AFailureEndsItsFolderAndTheWalkGoesOn)
{
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    FixtureTree tree;
    tree.folder("a").file("a/boom").file("a/a2").folder("a/inner").file("a/inner/i").folder("b").file("b/b1").seal();

    Walk walk;
    walk.sink.onAdd = [](const FoundRow& row) {
        if (row.rawName == "boom")
            throw AppError(5, "The list refused the row");
    };
    walk.run("*", tree.root());
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text, errorBoxText(5, "The list refused the row"));
    EXPECT_TRUE(walk.paths().count(tree.path("b/b1"))) << "the walk did not go on after the failure";
    EXPECT_FALSE(walk.paths().count(tree.path("a/inner/i"))) << "the failed folder went on";
}

// The walk lists what find lists, on a tree made like the benchmark's: names with blanks, dots,
// letter case, UTF-8 and hidden names, and symbolic links (one a loop to the root).
TEST(FileSearch, ListsWhatFindLists)
{
    ScriptedPrompter prompter;
    const QString generator = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../../bench/make_tree.py";
    ASSERT_TRUE(QFileInfo::exists(generator)) << generator.toStdString();
    QTemporaryDir dir;
    const QString root = dir.path() + "/tree";
    QProcess make;
    make.start(
        "python3", {generator, root, "--entries", "3000", "--max-files", "40", "--symlinks", "6", "--seed", "7"});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

    struct Case {
        const char* typed;
        const char* findPattern; // "*.*" is every name to us, but only names with a dot to find
    } cases[] = {{"abc", "*abc*"}, {"*abc*", "*abc*"}, {"*.jpg", "*.jpg"}, {"*.*", "*"}};
    for (const Case& c : cases) {
        QProcess find;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "C");
        find.setProcessEnvironment(env);
        find.start("find", {root, "-xdev", "-mindepth", "1", "-iname", c.findPattern, "-print0"});
        ASSERT_TRUE(find.waitForFinished(60000));
        std::set<QByteArray> expected;
        for (const QByteArray& p : find.readAllStandardOutput().split('\0'))
            if (!p.isEmpty())
                expected.insert(p);
        ASSERT_GT(expected.size(), 5u) << c.typed;

        Walk walk;
        walk.run(findRequestFor(c.typed).pattern, QFile::encodeName(root));
        EXPECT_EQ(walk.paths(), expected) << c.typed;
        EXPECT_EQ(walk.sink.rows.size(), expected.size()) << c.typed << ": a path was listed twice";
        expectDepthFirst(walk.sink.rows);
    }
}

// A regression: the walk holds one folder open for each level it is in, so under a desktop
// session's soft limit of open descriptors the deepest folders of a deep tree were skipped without
// a word. The walk raises the soft limit; a tree deeper than the old limit is walked to the bottom.
TEST(FileSearch, WalksBelowTheSessionsDescriptorLimit)
{
    constexpr int Depth = 150;
    FixtureTree tree;
    QByteArray deep;
    for (int i = 0; i < Depth; ++i) {
        deep += (i ? "/d" : "d");
        tree.folder(deep);
    }
    tree.file(deep + "/needle.txt").seal();

    // In a child, so that the lowered limit never reaches the other tests.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit low;
        ::getrlimit(RLIMIT_NOFILE, &low);
        low.rlim_cur = 64;
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0)
            ::_exit(3);
        ScriptedPrompter prompter;
        Walk walk;
        walk.run("needle.txt", tree.root());
        ::_exit(walk.sink.rows.size() == 1 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the needle at depth " << Depth << " was not found";
}
