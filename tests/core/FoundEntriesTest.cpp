#include "search/FoundEntries.h"
#include "support/FixtureTree.h"
#include "support/ScriptedPrompter.h"
#include "support/SearchWalk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include <unistd.h>

using namespace bw;
using namespace bw::test;

namespace {

constexpr std::time_t Then = 1'600'000'000;

// The entries of a walk that leaves the attributes for later, by name.
struct Listed {
    FoundEntries entries;
    std::map<QByteArray, std::int64_t> ids;

    explicit Listed(const QByteArray& root, int threads = 1)
    {
        Walk walk(threads);
        walk.attributes = FileSearch::Attributes::Later;
        walk.run("*", root);
        for (const FoundRow& row : walk.sink.rows)
            ids[row.rawName()] = entries.add(row);
    }
    std::int64_t id(const QByteArray& name) const { return ids.at(name); }
};

} // namespace

// What an entry shows is what it was when first fetched: a file its bytes, a folder no size, a
// link itself (never what it points to), and an entry removed after it was listed is gone, not a
// file of no size. A rename from the list fetches the entry again under its new name.
TEST(FoundEntries, AnEntryShowsWhatItWasWhenFetched)
{
    ScriptedPrompter prompter;
    FixtureTree tree;
    tree.file("a.jpg", 1500, Then)
        .folder("dir.jpg", Then + 60)
        .symlink("link.jpg", "a-target-of-22-bytes..")
        .file("gone.jpg", 10, Then)
        .file("before.jpg", 7, Then)
        .seal();
    Listed listed(tree.root());
    ASSERT_EQ(listed.entries.count(), 5);
    ASSERT_EQ(std::remove(tree.path("gone.jpg").constData()), 0);
    ASSERT_EQ(std::rename(tree.path("before.jpg").constData(), tree.path("after.jpg").constData()), 0);
    for (std::int64_t id = 0; id < listed.entries.count(); ++id)
        EXPECT_EQ(listed.entries.state(id), FoundEntries::State::Unfetched);
    listed.entries.fetchNear(0);

    using State = FoundEntries::State;
    struct Case {
        const char* name;
        State state;
        std::int64_t size;
        std::int64_t modified;
    } cases[] = {
        {"a.jpg", State::File, 1500, Then},
        {"dir.jpg", State::Folder, -1, Then + 60},
        {"link.jpg", State::File, 22, -1},
        {"gone.jpg", State::Gone, -1, 0},
        {"before.jpg", State::Gone, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t id = listed.id(c.name);
        EXPECT_EQ(listed.entries.state(id), c.state);
        EXPECT_EQ(listed.entries.sizeBytes(id), c.size);
        if (c.modified >= 0) {
            EXPECT_EQ(listed.entries.modifiedSeconds(id), c.modified);
        }
        EXPECT_EQ(listed.entries.folderText(id), tree.root());
    }

    // A file that comes back under the same name stays gone: a sort must see what it saw before.
    tree.file("gone.jpg", 99, Then);
    listed.entries.fetchAll();
    EXPECT_EQ(listed.entries.state(listed.id("gone.jpg")), State::Gone);

    const std::int64_t renamed = listed.id("before.jpg");
    listed.entries.renamed(renamed, "after.jpg", "after.jpg");
    EXPECT_EQ(listed.entries.state(renamed), State::Unfetched);
    EXPECT_EQ(listed.entries.nameUtf8(renamed), "after.jpg");
    listed.entries.fetchAll();
    EXPECT_EQ(listed.entries.state(renamed), State::File);
    EXPECT_EQ(listed.entries.sizeBytes(renamed), 7);
}

// A fetch near a row looks at a screenful from it and no further; a fetch of all, spread over
// threads, gives each entry its own attributes, and leaves those fetched before as they were.
TEST(FoundEntries, FetchesABatchNearARowOrAllOnThreads)
{
    ScriptedPrompter prompter;
    FixtureTree tree;
    constexpr int Files = 500;
    for (int i = 0; i < Files; ++i)
        tree.file("f" + QByteArray::number(i), i, Then + i);
    tree.seal();
    Listed listed(tree.root(), 8);
    ASSERT_EQ(listed.entries.count(), Files);

    const std::int64_t at = 100;
    listed.entries.fetchNear(at);
    for (std::int64_t id = 0; id < Files; ++id) {
        const bool inBatch = id >= at && id < at + FoundEntries::Batch;
        EXPECT_EQ(listed.entries.state(id) != FoundEntries::State::Unfetched, inBatch) << id;
    }
    // Changed after its fetch: it keeps what it showed.
    const std::int64_t early = at + 1;
    const QByteArray earlyName = listed.entries.nameUtf8(early).toByteArray();
    ASSERT_EQ(::truncate(tree.path(earlyName).constData(), 123'456), 0);

    listed.entries.fetchAll();
    for (std::int64_t id = 0; id < Files; ++id) {
        const int number = listed.entries.nameUtf8(id).sliced(1).toInt();
        ASSERT_EQ(listed.entries.state(id), FoundEntries::State::File) << id;
        EXPECT_EQ(listed.entries.sizeBytes(id), number) << id;
        EXPECT_EQ(listed.entries.modifiedSeconds(id), Then + number) << id;
    }

    listed.entries.clear();
    EXPECT_EQ(listed.entries.count(), 0);
    EXPECT_FALSE(listed.entries.has(0));
}
