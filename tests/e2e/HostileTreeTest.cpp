// The finder's walk over a tree built to hurt it: links that loop, a deep chain, a huge folder,
// names no text can hold, and a folder that locks while the walk runs. The walk must finish,
// list exactly the right rows, and never follow a link.
#include "support/FixtureTree.h"
#include "support/ScriptedPrompter.h"
#include "support/SearchWalk.h"

#include <gtest/gtest.h>

#include <set>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace bw;
using namespace bw::test;

namespace {

// Deeper than a desktop session's 1,024 open files: the walk, holding a folder open per level,
// once lost everything below about level 1,020 without a word.
constexpr int Depth = 1500;
constexpr int HugeFolderEntries = 200000;

// Empty files straight through the system calls: the fixture's bookkeeping would make 200,000 of
// them slow.
void makeEmptyFiles(const QByteArray& folder, int count)
{
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    for (int i = 0; i < count; ++i) {
        const int fd = ::openat(
            dir, QByteArray("f" + QByteArray::number(i)).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << i;
        ::close(fd);
    }
    ::close(dir);
}

// The open-file limit of a desktop session (soft 1,024), for as long as it lives.
class DesktopFileLimit {
public:
    DesktopFileLimit()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = std::min<rlim_t>(m_saved.rlim_cur, 1024);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DesktopFileLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }

private:
    rlimit m_saved{};
};

} // namespace

TEST(HostileTree, TheWalkFinishesWithExactlyTheRightRowsAndFollowsNoLink)
{
    ScriptedPrompter prompter; // the walk shows no box, whatever it meets
    FixtureTree outside;
    outside.file("outside-match.txt").seal();

    FixtureTree tree;
    // On a tmpfs of its own where the machine allows it: 200,000 files on a journaling disk
    // take many seconds to make and remove. The walk stays on the file system it starts on, so
    // the whole tree is on it. Detached before the tree is removed, it takes its files with it.
    struct Unmount {
        QByteArray path;
        ~Unmount()
        {
            if (!path.isEmpty())
                ::umount2(path.constData(), MNT_DETACH);
        }
    } unmount;
    if (::mount("hostile", tree.root().constData(), "tmpfs", 0, "size=256m,nr_inodes=400000") == 0)
        unmount.path = tree.root();
    std::set<QByteArray> expected;
    auto expectMatch = [&](const QByteArray& relative) { expected.insert(tree.path(relative)); };

    // Links: to the folder itself, to its parent, to each other, and out of the tree. Each is
    // listed as an entry when it matches, and none is entered.
    tree.folder("links")
        .symlink("links/self-match", ".")
        .symlink("links/up-match", "..")
        .symlink("links/a-match", "b-match")
        .symlink("links/b-match", "a-match")
        .symlink("links/out-match", outside.root())
        .symlink("links/root-match", "/");
    for (const char* l :
        {"links/self-match", "links/up-match", "links/a-match", "links/b-match", "links/out-match", "links/root-match"})
        expectMatch(l);

    // A chain of folders 1,500 deep, with a match at the bottom.
    QByteArray deep = "deep";
    tree.folder(deep);
    for (int i = 1; i < Depth; ++i) {
        deep += "/d";
        tree.folder(deep);
    }
    tree.file(deep + "/bottom-match.txt");
    expectMatch(deep + "/bottom-match.txt");

    // Names that are not text: a newline, invalid UTF-8, a lone continuation byte, blanks.
    tree.folder("names");
    for (const QByteArray& name :
        {QByteArray("new\nline-match"), QByteArray("\n-match"), QByteArray("bad\xff\xfe-match"),
            QByteArray("\x80-match"), QByteArray(" -match "), QByteArray("tab\t-match")}) {
        tree.file("names/" + name);
        expectMatch("names/" + name);
    }
    tree.folder("names/dir\xc3\x28-match").file("names/dir\xc3\x28-match/inside-match");
    expectMatch("names/dir\xc3\x28-match");
    expectMatch("names/dir\xc3\x28-match/inside-match");

    // Two sibling folders: when the first of them gives its row, the other is locked.
    tree.folder("lock").folder("lock/one").file("lock/one/one-match").folder("lock/two").file("lock/two/two-match");

    makeEmptyFiles(tree.path("huge"), HugeFolderEntries);
    tree.file("huge/f123456-match");
    expectMatch("huge/f123456-match");
    tree.seal();

    Walk walk;
    QByteArray locked;
    walk.sink.onAdd = [&](const FoundRow& row) {
        if (locked.isEmpty() && (row.rawName() == "one-match" || row.rawName() == "two-match")) {
            locked = row.rawName() == "one-match" ? "lock/two" : "lock/one";
            ASSERT_EQ(::chmod(tree.path(locked).constData(), 0), 0);
        }
    };
    {
        DesktopFileLimit desktop;
        WithoutDacOverride asAUser;
        walk.run("*match*", tree.root());
    }
    ASSERT_FALSE(locked.isEmpty());
    expectMatch(locked == "lock/one" ? "lock/two/two-match" : "lock/one/one-match");
    EXPECT_EQ(walk.paths(), expected);
    EXPECT_EQ(walk.sink.rows.size(), expected.size()) << "a path was listed twice";
    EXPECT_EQ(walk.unreadable, 1) << "only the locked folder could not be read";
    for (const QString& folder : walk.sink.folders)
        EXPECT_FALSE(folder.contains("/links/")) << "the walk followed the link " << folder.toStdString();
    EXPECT_TRUE(prompter.calls().empty());
}
