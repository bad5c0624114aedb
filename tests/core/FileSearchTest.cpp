#include "search/FileSearch.h"
#include "AppError.h"
#include "platform/EventPump.h"
#include "search/FindRequest.h"
#include "search/SizeAndModifiedText.h"
#include "support/FixtureTree.h"
#include "support/ScriptedPrompter.h"
#include "support/SearchWalk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include <linux/capability.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace bw;
using namespace bw::test;

namespace {

// The walk alone, one reader beside it, and as many as the walk ever starts.
constexpr int WalkThreads[] = {1, 2, 8};

template <class Cases, class Threads> auto crossed(const Cases& cases, const Threads& threads)
{
    std::vector<std::pair<typename std::iterator_traits<decltype(std::begin(cases))>::value_type, int>> out;
    for (const auto& c : cases)
        for (int t : threads)
            out.emplace_back(c, t);
    return out;
}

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
        EXPECT_EQ(r.name(), QFile::decodeName(r.rawName()));
        EXPECT_EQ(r.inFolder(), QFile::decodeName(r.rawFolder));
        const QByteArray folder = r.rawFolder == tree.root() ? QByteArray() : relative(tree, r.rawFolder);
        found.insert({folder, r.rawName(), r.size(), r.modified()});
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
        names.insert(r.rawName());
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
        if (r.rawName() == "loop" || r.rawName() == "out") {
            EXPECT_FALSE(r.size().isEmpty()) << "a link is listed as what it is, not as the folder it names";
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

    for (int threads : WalkThreads) {
        Walk walk(threads);
        {
            WithoutDacOverride asAUser; // readers started from this thread see what it sees
            walk.run("*.txt", tree.root());
        }
        EXPECT_EQ(walk.paths(), std::set<QByteArray>{tree.path("open/found.txt")}) << threads;
        EXPECT_EQ(walk.unreadable, 1) << threads;
    }
    EXPECT_TRUE(prompter.calls().empty());

    // A folder that goes away between being listed and being entered is no different. (The walk
    // alone: readers ahead of it may have read the folder before it went.)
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
        const QByteArray onDisk = r.rawFolder + '/' + r.rawName();
        EXPECT_EQ(::lstat(onDisk.constData(), &st), 0) << "the row's bytes name no entry: " << onDisk.constData();
        if (r.rawName() == badFile) {
            EXPECT_EQ(r.name(), QString("bad\uFFFD.txt"));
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

    for (int threads : WalkThreads) {
        SCOPED_TRACE(threads);
        Walk walk(threads);
        walk.run("*.hit", tree.root(), 2);
        ASSERT_EQ(walk.sink.rows.size(), 2u);
        EXPECT_EQ(walk.sink.rows[0].rawName(), "r1.hit");
        // After the cap, each folder ends at its first match, so x/below and y/below are never
        // entered; z has none and is walked through, and so z/below is entered.
        std::set<QByteArray> entered;
        for (const QString& f : walk.sink.folders)
            entered.insert(relative(tree, QFile::encodeName(f)));
        EXPECT_EQ(entered, (std::set<QByteArray>{"", "x", "y", "z", "z/below"}));
    }
}

TEST(FileSearch, StopsWhereItIsTold)
{
    struct Case {
        const char* name;
        bool byFlag; // else: the pump reports that no window is open
    } cases[] = {{"stop flag", true}, {"no window left", false}};
    for (const auto& both : crossed(cases, WalkThreads)) {
        const Case& c = both.first;
        const int threads = both.second;
        SCOPED_TRACE(threads);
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

        Walk walk(threads);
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
    FixtureTree tree;
    tree.folder("a").file("a/boom").file("a/a2").folder("a/inner").file("a/inner/i").folder("b").file("b/b1").seal();

    for (int threads : WalkThreads) {
        SCOPED_TRACE(threads);
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Ok);
        Walk walk(threads);
        walk.sink.onAdd = [](const FoundRow& row) {
            if (row.rawName() == "boom")
                throw AppError(5, "The list refused the row");
        };
        walk.run("*", tree.root());
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].text, errorBoxText(5, "The list refused the row"));
        EXPECT_TRUE(walk.paths().count(tree.path("b/b1"))) << "the walk did not go on after the failure";
        EXPECT_FALSE(walk.paths().count(tree.path("a/inner/i"))) << "the failed folder went on";
    }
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
    // Every find first: a fork once walks have started threads trips ThreadSanitizer's runtime.
    std::vector<std::set<QByteArray>> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QProcess find;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "C");
        find.setProcessEnvironment(env);
        find.start("find", {root, "-xdev", "-mindepth", "1", "-iname", c.findPattern, "-print0"});
        ASSERT_TRUE(find.waitForFinished(60000));
        std::set<QByteArray>& paths = expected.emplace_back();
        for (const QByteArray& p : find.readAllStandardOutput().split('\0'))
            if (!p.isEmpty())
                paths.insert(p);
        ASSERT_GT(paths.size(), 5u);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        for (int threads : {1, 8}) {
            Walk walk(threads);
            walk.run(findRequestFor(c.typed).pattern, QFile::encodeName(root));
            EXPECT_EQ(walk.paths(), expected[i]) << c.typed << " at " << threads;
            EXPECT_EQ(walk.sink.rows.size(), expected[i].size()) << c.typed << ": a path was listed twice";
            expectDepthFirst(walk.sink.rows);
        }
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

namespace {

// Everything the walk tells its sink, in order, and the folders it could not read.
struct Record {
    std::vector<std::tuple<QByteArray, QByteArray, QString, QString, QString>> rows;
    std::vector<QString> folders;
    qsizetype unreadable = 0;
    bool operator==(const Record&) const = default;
};

Record recorded(const Walk& walk)
{
    Record r;
    for (const FoundRow& row : walk.sink.rows) {
        EXPECT_EQ(row.hasAttributes, walk.attributes == FileSearch::Attributes::Now);
        r.rows.emplace_back(row.rawFolder, row.rawName(), row.name(), row.size(), row.modified());
    }
    r.folders = walk.sink.folders;
    r.unreadable = walk.unreadable;
    return r;
}

Record walked(int threads, const QByteArray& root, const QString& pattern, qsizetype cap = ResultCap,
    FileSearch::Attributes attributes = FileSearch::Attributes::Now)
{
    Walk walk(threads);
    walk.attributes = attributes;
    WithoutDacOverride asAUser;
    walk.run(pattern, root, cap);
    return recorded(walk);
}

// The state letter of each thread of this process (from /proc/self/task/TID/stat), the caller's
// included.
std::map<QString, char> threadStates()
{
    std::map<QString, char> states;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(tid) + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // it has just ended
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (close >= 0 && close + 2 < text.size())
            states[tid] = text[close + 2];
    }
    return states;
}

// Threads that have not ended: a joined thread can still be listed for a moment, as a zombie
// (Z) or dead (X) task that the kernel is about to take away.
int threadsOfThisProcess()
{
    int alive = 0;
    for (const auto& [tid, state] : threadStates())
        alive += state != 'Z' && state != 'X';
    return alive;
}

// Whether the process is down to `count` threads within a second. A joined thread may still show,
// running, while the kernel ends it (its join returns once it has left our code); a reader that
// outlived its walk would wait for work forever.
bool threadsComeDownTo(int count)
{
    for (int waited = 0; waited < 1000; ++waited) {
        if (threadsOfThisProcess() == count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return threadsOfThisProcess() == count;
}

struct Mount {
    explicit Mount(const QByteArray& at)
        : path(at)
        , mounted(::mount("fixture", at.constData(), "tmpfs", 0, "size=1m") == 0)
    {
    }
    ~Mount()
    {
        if (mounted)
            ::umount2(path.constData(), MNT_DETACH);
    }
    QByteArray path;
    bool mounted;
};

} // namespace

// The rows of a walk that leaves the attributes for later: the same, with no Size or Modified.
Record withoutAttributes(Record r)
{
    for (auto& row : r.rows) {
        std::get<3>(row).clear();
        std::get<4>(row).clear();
    }
    return r;
}

// Readers ahead of the walk change nothing it lists: the same rows with the same cells in the same
// order, the same folders entered, the same unreadable count, with and without the cap, on trees
// that take the walk through every path it has. Leaving the attributes for later changes only
// the cells: the cap still ends the same folders.
TEST(FileSearch, ReadersAheadChangeNothing)
{
    ScriptedPrompter prompter;
    struct Case {
        const char* name;
        std::function<void(FixtureTree&)> make;
    } cases[] = {
        {"deep",
            [](FixtureTree& t) {
                QByteArray at;
                for (int i = 0; i < 40; ++i) {
                    at += (i ? "/level" : "level") + QByteArray::number(i);
                    t.folder(at).file(at + "/a.txt", i * 1000).file(at + "/b.dat").folder(at + "/side");
                    t.file(at + "/side/s.txt", 7);
                }
            }},
        {"wide (a folder read in many slices)",
            [](FixtureTree& t) {
                t.folder("wide");
                for (int i = 0; i < 3000; ++i)
                    t.file("wide/entry-with-a-longish-name-" + QByteArray::number(i) + (i % 7 ? ".dat" : ".txt"), i);
                for (int i = 0; i < 150; ++i) {
                    const QByteArray sub = "wide/sub" + QByteArray::number(i);
                    t.folder(sub).file(sub + "/x.txt").file(sub + "/y.dat");
                }
                t.file("after.txt");
            }},
        {"empty folders",
            [](FixtureTree& t) {
                for (int i = 0; i < 30; ++i) {
                    const QByteArray f = "e" + QByteArray::number(i);
                    t.folder(f).folder(f + "/inner").folder(f + "/inner/innermost");
                }
                t.file("e7/inner/only.txt");
            }},
        {"unreadable folders",
            [](FixtureTree& t) {
                for (int i = 0; i < 12; ++i) {
                    const QByteArray f = "u" + QByteArray::number(i);
                    t.folder(f).file(f + "/in.txt").folder(f + "/below").file(f + "/below/deeper.txt");
                }
            }},
        {"links",
            [](FixtureTree& t) {
                t.folder("real").file("real/r.txt").folder("real/sub").file("real/sub/s.txt");
                t.symlink("loop.txt", ".").symlink("real/up", "..").symlink("to-real", "real");
                t.symlink("dangling.txt", "nowhere").symlink("real/sub/abs", "/");
            }},
        {"a mount", [](FixtureTree& t) { t.file("top.txt").folder("mnt").folder("plain").file("plain/below.txt"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree tree;
        c.make(tree);
        tree.seal();
        std::optional<Mount> mount;
        if (QByteArray(c.name) == "a mount") {
            mount.emplace(tree.path("mnt"));
            if (!mount->mounted) {
                std::printf("[  SKIPPED ] the mount case: no file system can be mounted here\n");
                continue;
            }
            QFile(QFile::decodeName(tree.path("mnt/other.txt"))).open(QIODevice::WriteOnly);
        }
        if (QByteArray(c.name) == "unreadable folders") {
            for (int i = 0; i < 12; i += 3)
                ASSERT_EQ(::chmod(tree.path("u" + QByteArray::number(i)).constData(), 0), 0);
            ASSERT_EQ(::chmod(tree.path("u4/below").constData(), 0), 0);
        }
        for (const char* pattern : {"*", "*.txt"}) {
            for (qsizetype cap : {ResultCap, qsizetype(25)}) {
                const Record alone = walked(1, tree.root(), pattern, cap);
                ASSERT_FALSE(alone.rows.empty());
                for (int threads : {2, 8}) {
                    EXPECT_TRUE(walked(threads, tree.root(), pattern, cap) == alone)
                        << pattern << ", cap " << cap << ", " << threads << " threads";
                }
                for (int threads : {1, 8}) {
                    EXPECT_TRUE(walked(threads, tree.root(), pattern, cap, FileSearch::Attributes::Later)
                        == withoutAttributes(alone))
                        << pattern << ", cap " << cap << ", " << threads << " threads, attributes later";
                }
            }
        }
    }
}

// A stop or the cap at any point: the rows are those of the walk alone up to there, and searchDrive
// returns only once every reader has ended, so that nothing is read after the stop.
TEST(FileSearch, AStopOrTheCapAnywhereLeavesNoReaderBehind)
{
    ScriptedPrompter prompter;
    FixtureTree tree;
    for (int i = 0; i < 40; ++i) {
        const QByteArray f = "f" + QByteArray::number(i);
        tree.folder(f);
        for (int j = 0; j < 4; ++j) {
            const QByteArray sub = f + "/s" + QByteArray::number(j);
            tree.folder(sub);
            for (int k = 0; k < 3; ++k)
                tree.file(sub + "/n" + QByteArray::number(k));
        }
    }
    tree.seal();
    const Record alone = walked(1, tree.root(), "*");
    ASSERT_GT(alone.rows.size(), 500u);

    // Counted after a first walk with readers, since a sanitizer starts a thread of its own then.
    ASSERT_TRUE(walked(2, tree.root(), "*") == alone);
    const int threadsBefore = threadsOfThisProcess();
    std::mt19937 random(18);
    for (int threads : {2, 8}) {
        for (int trial = 0; trial < 8; ++trial) {
            const size_t at = random() % alone.rows.size();
            SCOPED_TRACE(testing::Message() << threads << " threads, at row " << at);

            Walk stopped(threads);
            stopped.pump.hook = [&] {
                if (stopped.sink.rows.size() >= at)
                    stopped.stop = true;
                return 1;
            };
            stopped.run("*", tree.root());
            EXPECT_TRUE(threadsComeDownTo(threadsBefore)) << "a reader outlived the stop";
            const Record r = recorded(stopped);
            ASSERT_EQ(r.rows.size(), at);
            EXPECT_TRUE(std::equal(r.rows.begin(), r.rows.end(), alone.rows.begin()));
            ASSERT_LE(r.folders.size(), alone.folders.size());
            EXPECT_TRUE(std::equal(r.folders.begin(), r.folders.end(), alone.folders.begin()));

            const qsizetype cap = qsizetype(at) + 1;
            EXPECT_TRUE(walked(threads, tree.root(), "*", cap) == walked(1, tree.root(), "*", cap)) << "cap " << cap;
            EXPECT_TRUE(threadsComeDownTo(threadsBefore)) << "a reader outlived the cap";
        }
    }
}

namespace {

// Whether every thread of this process but the caller sleeps (waits on a lock or a condition).
bool othersAsleep()
{
    const QString self = QString::number(::gettid());
    for (const auto& [tid, state] : threadStates())
        if (tid != self && state != 'S' && state != 'Z' && state != 'X')
            return false;
    return true;
}

// The folders that were opened since it began watching them, told by inotify, which sees every
// open whatever the mount's access-time rule (noatime and relatime would hide reads).
class OpenWatch {
public:
    explicit OpenWatch(const std::vector<QByteArray>& folders)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const QByteArray& folder : folders)
            if (m_fd >= 0)
                m_folders[::inotify_add_watch(m_fd, folder.constData(), IN_OPEN | IN_ONLYDIR)] = false;
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool watching() const { return m_fd >= 0 && !m_folders.count(-1); }
    size_t opened()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (auto it = m_folders.find(event->wd); it != m_folders.end())
                    it->second = true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return size_t(std::count_if(m_folders.begin(), m_folders.end(), [](const auto& f) { return f.second; }));
    }

private:
    int m_fd;
    std::map<int, bool> m_folders; // watch descriptor, opened
};

} // namespace

// However far ahead readers could run, they hold at most their bound of folders that the walk has
// not entered, and about their bound of rows: with the walk held at its first row, they read that
// much and then wait.
TEST(FileSearch, ReadersHoldAtMostTheirBound)
{
    constexpr int Threads = 8;
    struct Case {
        const char* name;
        int folders;
        int matchesInEach;
        size_t mostRead; // folders read ahead
    } cases[] = {
        {"folders", int(FileSearch::ReadAheadFolders) + 200, 0, FileSearch::ReadAheadFolders},
        // Each reader may finish the folder it is in when the bound is reached.
        {"rows", 400, 12, FileSearch::ReadAheadRows / 12 + Threads},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompter prompter;
        FixtureTree tree;
        for (int i = 0; i < c.folders; ++i) {
            const QByteArray f = "f" + QByteArray::number(i);
            tree.folder(f).file(f + "/other");
            for (int k = 0; k < c.matchesInEach; ++k)
                tree.file(f + "/f" + QByteArray::number(k));
        }
        tree.seal();

        std::vector<QByteArray> folders;
        for (int i = 0; i < c.folders; ++i)
            folders.push_back(tree.path("f" + QByteArray::number(i)));
        OpenWatch watch(folders);
        ASSERT_TRUE(watch.watching()) << strerror(errno);

        size_t readAhead = 0;
        bool settled = false;
        Walk walk(Threads);
        bool held = false;
        walk.pump.hook = [&] {
            if (held || walk.sink.rows.empty())
                return 1;
            held = true;
            // Until the readers have settled: asleep at every look for a good while, within a limit
            // so that a reader that never sleeps fails the test instead of hanging it.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            int quiet = 0;
            while (quiet < 200 && std::chrono::steady_clock::now() < deadline) {
                quiet = othersAsleep() ? quiet + 1 : 0;
                std::this_thread::yield();
            }
            settled = quiet >= 200;
            readAhead = watch.opened();
            return 1;
        };
        walk.run("f*", tree.root());
        ASSERT_TRUE(held);
        EXPECT_TRUE(settled) << "the readers did not settle within a minute";
        EXPECT_EQ(walk.sink.rows.size(), size_t(c.folders) * size_t(1 + c.matchesInEach));
        EXPECT_GT(readAhead, 0u) << "no reader read ahead: the check below says nothing";
        EXPECT_LE(readAhead, c.mostRead);
    }
}

// A regression: the whole of a folder was read before the next pump, so the window froze while a
// folder of a million entries was read (far longer on a network folder). The walk now lets
// events run between two slices of a folder. Seen from the pump: the folder's read position (in
// /proc/self/fdinfo) moves on between pumps, where it used to stand at the end at every pump.
TEST(FileSearch, EventsRunWhileAHugeFolderIsRead)
{
    ScriptedPrompter prompter;
    FixtureTree tree;
    tree.folder("huge");
    const QByteArray filler(100, 'x');
    for (int i = 0; i < 6000; ++i)
        tree.file("huge/" + filler + QByteArray::number(i));
    tree.seal();
    const QByteArray huge = tree.path("huge");

    std::set<QByteArray> positions;
    Walk walk;
    walk.pump.hook = [&] {
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char target[4096];
            const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
            if (n <= 0 || QByteArray(target, n) != huge)
                continue;
            QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
            if (info.open(QIODevice::ReadOnly))
                positions.insert(info.readLine()); // "pos:\t..."
        }
        return 1;
    };
    walk.run("*zzqx*", tree.root());
    // 6,000 entries of about 130 bytes come in some 25 slices of 32 KiB.
    EXPECT_GE(positions.size(), 10u);
}
