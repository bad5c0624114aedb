#include "search/FolderWalk.h"

#include "platform/WorkThreads.h"
#include "support/FixtureTree.h"
#include "support/SearchWalk.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace bw;
using namespace bw::test;

namespace {

// Where a walk of the fixture goes: a subfolder never entered, and a name at which its folder
// ends (neither it nor anything after it in its folder is read).
struct Rules {
    QByteArray skip;
    QByteArray endAt;
};

// A policy that yields every entry's path, by the rules; without an order the readers record the
// paths where they read them.
template <WalkOrder O> class Paths {
public:
    struct Item {
        QByteArray path;
        bool enters = false;
    };
    static constexpr WalkOrder Order = O;
    struct FolderData { };
    using Folder = WalkFolder<Paths>;
    struct Reader {
        explicit Reader(const Paths&) { }
    };

    explicit Paths(const Rules& rules)
        : m_rules(rules)
    {
    }

    void made(Folder&) const { }
    void opened(Reader&, Folder&) const { }
    void sliceRead(Reader&, std::vector<Item>&, size_t) const { }
    EntryStep entry(Reader&, Folder& folder, int fd, const FolderScan::Entry& e, dev_t device, std::vector<Item>& items)
    {
        const QByteArray name(e.name, qsizetype(e.length));
        if (name == m_rules.endAt)
            return EntryStep::End;
        Item item{folder.path + '/' + name, name != m_rules.skip && FolderScan::isFolderOn(fd, e.name, e.type, device)};
        const bool enters = item.enters;
        if constexpr (O == WalkOrder::None) {
            std::lock_guard lock(m_lock);
            got.push_back(item.path);
        } else {
            items.push_back(std::move(item));
        }
        return enters ? EntryStep::Enter : EntryStep::Next;
    }

    void entering(Folder&) { }
    bool take(Folder&, Item& item)
    {
        got.push_back(item.path);
        return true;
    }
    static bool entersAt(const Item& item) { return item.enters; }
    bool keepGoing()
    {
        if (!stopWhen)
            return true;
        std::lock_guard lock(m_lock);
        return !stopWhen(got.size());
    }
    bool stopped() const { return false; }
    void failed() { throw; }

    std::vector<QByteArray> got;
    std::function<bool(size_t taken)> stopWhen;

private:
    Rules m_rules;
    std::mutex m_lock;
};

// The same walk, one folder after another with readdir, as the orders say it goes.
void walkAlone(const QByteArray& folder, WalkOrder order, const Rules& rules, dev_t device,
    std::vector<QByteArray>& out, int& unreadable)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir) {
        ++unreadable;
        return;
    }
    std::vector<std::pair<QByteArray, bool>> entries;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        if (name == rules.endAt)
            break;
        const QByteArray path = folder + '/' + name;
        struct stat st;
        const bool enters
            = name != rules.skip && ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == device;
        entries.emplace_back(path, enters);
    }
    ::closedir(dir);
    for (const auto& [path, enters] : entries) {
        out.push_back(path);
        if (enters && order == WalkOrder::SubfoldersAtTheirEntry)
            walkAlone(path, order, rules, device, out, unreadable);
    }
    if (order != WalkOrder::SubfoldersAtTheirEntry) {
        for (const auto& [path, enters] : entries) {
            if (enters)
                walkAlone(path, order, rules, device, out, unreadable);
        }
    }
}

struct Walked {
    std::vector<QByteArray> paths;
    int unreadable = 0;
};

Walked alone(const FixtureTree& tree, WalkOrder order, const Rules& rules)
{
    WithoutDacOverride asAUser;
    struct stat st;
    ::stat(tree.root().constData(), &st);
    Walked w;
    walkAlone(tree.root(), order, rules, st.st_dev, w.paths, w.unreadable);
    return w;
}

template <WalkOrder O> void walkOn(FolderWalk<Paths<O>>& engine, const QByteArray& root)
{
    struct stat st;
    ::stat(root.constData(), &st);
    engine.walk(root, ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), st.st_dev);
}

template <WalkOrder O> Walked walked(const FixtureTree& tree, const Rules& rules, int threads)
{
    WithoutDacOverride asAUser; // readers started from this thread see what it sees
    Paths<O> policy(rules);
    FolderWalk<Paths<O>> engine(policy, threads, 16, 64);
    walkOn(engine, tree.root());
    return {policy.got, int(engine.unreadableFolders())};
}

std::set<QByteArray> asSet(const std::vector<QByteArray>& paths)
{
    return {paths.begin(), paths.end()};
}

// Folders enough for readers to run ahead of the walk (past their small bounds here), a folder
// read in many slices, a link to a folder, and the names the rules pick.
void makeTree(FixtureTree& t)
{
    for (int i = 0; i < 30; ++i) {
        const QByteArray f = "f" + QByteArray::number(i);
        t.folder(f).file(f + "/a").folder(f + "/s").file(f + "/s/b").file(f + "/z");
    }
    t.folder("wide");
    for (int i = 0; i < 2500; ++i)
        t.file("wide/an-entry-with-a-longish-name-" + QByteArray::number(i));
    t.folder("wide/inside").file("wide/inside/c");
    t.folder("skipme").file("skipme/hidden").folder("skipme/deeper").file("skipme/deeper/d");
    t.folder("locked").file("locked/secret").folder("locked/below");
    t.folder("ends").file("ends/stop-here");
    for (int i = 0; i < 10; ++i)
        t.file("ends/e" + QByteArray::number(i)).folder("ends/sub" + QByteArray::number(i));
    t.symlink("link-to-f0", "f0").symlink("f1/up", "..");
}

} // namespace

// Every policy's order over one tree: the ordered walks give the entries exactly in the order of
// the walk alone at every number of threads; the walk without an order gives the same entries.
// Each case adds one rule of where the walk goes.
TEST(FolderWalk, EveryOrderGivesTheWalkAlonesEntries)
{
    FixtureTree tree;
    makeTree(tree);
    tree.seal();
    ASSERT_EQ(::chmod(tree.path("locked").constData(), 0), 0);

    const struct Case {
        const char* name;
        Rules rules;
    } cases[] = {
        {"every folder", {}},
        {"a subfolder skipped", {"skipme", {}}},
        {"a folder ended at an entry", {{}, "stop-here"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Walked depthFirst = alone(tree, WalkOrder::ItemsThenSubfolders, c.rules);
        const Walked atEntry = alone(tree, WalkOrder::SubfoldersAtTheirEntry, c.rules);
        ASSERT_GT(depthFirst.paths.size(), 2600u);
        ASSERT_EQ(depthFirst.unreadable, 1);
        ASSERT_EQ(asSet(depthFirst.paths), asSet(atEntry.paths));
        for (int threads : {1, 2, 3, 4, 8}) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            const Walked items = walked<WalkOrder::ItemsThenSubfolders>(tree, c.rules, threads);
            EXPECT_TRUE(items.paths == depthFirst.paths);
            EXPECT_EQ(items.unreadable, 1);
            const Walked entries = walked<WalkOrder::SubfoldersAtTheirEntry>(tree, c.rules, threads);
            EXPECT_TRUE(entries.paths == atEntry.paths);
            EXPECT_EQ(entries.unreadable, 1);
            const Walked unordered = walked<WalkOrder::None>(tree, c.rules, threads);
            EXPECT_EQ(unordered.paths.size(), depthFirst.paths.size());
            EXPECT_TRUE(asSet(unordered.paths) == asSet(depthFirst.paths));
            EXPECT_EQ(unordered.unreadable, 1);
        }
    }
    ::chmod(tree.path("locked").constData(), 0755);
}

// A stop ends an ordered walk where it comes, with the walk alone's entries up to there; one
// engine walks again after a stop (the relink search walks one top after another on its readers),
// as a new engine would, whatever its readers still held of the stopped walk.
TEST(FolderWalk, AStopEndsTheWalkAndTheEngineWalksAgain)
{
    FixtureTree tree;
    makeTree(tree);
    tree.seal();
    const Walked whole = alone(tree, WalkOrder::ItemsThenSubfolders, {});
    for (int threads : {1, 2, 8}) {
        for (size_t at : {size_t(1), size_t(40), size_t(2600)}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, stopped at " << at);
            Paths<WalkOrder::ItemsThenSubfolders> policy({});
            FolderWalk<Paths<WalkOrder::ItemsThenSubfolders>> engine(policy, threads, 16, 64);
            policy.stopWhen = [at](size_t taken) { return taken >= at; };
            walkOn(engine, tree.root());
            ASSERT_EQ(policy.got.size(), at);
            EXPECT_TRUE(std::equal(policy.got.begin(), policy.got.end(), whole.paths.begin()));

            policy.got.clear();
            policy.stopWhen = nullptr;
            walkOn(engine, tree.root());
            EXPECT_TRUE(policy.got == whole.paths);
        }

        SCOPED_TRACE(testing::Message() << threads << " threads, no order");
        Paths<WalkOrder::None> unordered({});
        FolderWalk<Paths<WalkOrder::None>> engine(unordered, threads, 0, 0);
        unordered.stopWhen = [](size_t) { return true; };
        // What readers read before they saw the stop is up to their pace; the walk ends all the same.
        walkOn(engine, tree.root());
        unordered.got.clear();
        unordered.stopWhen = nullptr;
        walkOn(engine, tree.root());
        EXPECT_TRUE(asSet(unordered.got) == asSet(whole.paths));
        EXPECT_EQ(unordered.got.size(), whole.paths.size());
    }
}
