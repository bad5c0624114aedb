// The packed list of described files: what goes in comes out, through the erasures and status
// filters that Missing Files makes of it.
#include "relink/DescribedFiles.h"
#include "relink/FileStatus.h"

#include <gtest/gtest.h>

using namespace bw;

namespace {

// One record to put in the list, kept in plain form so that the packed list can be compared with
// it afterwards.
struct Added {
    const char* key;
    const char* description; // nullptr: none stored
    bool identity;
    FileStatus status;
};

// Each one's identity tells it apart: its inode number is its place in `added`.
DescribedFiles listOf(const std::vector<Added>& added)
{
    DescribedFiles files;
    for (size_t i = 0; i < added.size(); ++i) {
        std::optional<FileIdentity> id;
        if (added[i].identity) {
            id = FileIdentity{};
            id->volume = "uuid";
            id->mountPoint = "/";
            id->inode = i;
            // Eight copies of a letter picked by the place: entry 2 gets "cccccccc". A handle that
            // ended up with the wrong entry is thus noticed.
            id->handle = QByteArray(8, char('a' + i));
            id->modifiedNs = qint64(i) * 1000;
        }
        // No value stands for a description that was never stored; an empty string still gives a
        // value, and the list has to keep the two apart.
        const std::optional<QByteArrayView> text
            = added[i].description ? std::optional<QByteArrayView>(added[i].description) : std::nullopt;
        files.add(added[i].key, text, "2024-03-01 00:00:00", std::move(id));
        // Entries are appended, so the one just added has index i.
        files.setStatus(i, added[i].status);
    }
    return files;
}

// Whether files holds exactly these of `added`, in this order.
void expectHolds(const DescribedFiles& files, const std::vector<Added>& added, const std::vector<size_t>& which)
{
    // Stops this helper before the loop reads past the end of a list that is too short. A fatal
    // failure here returns from the helper only, not from the test that called it.
    ASSERT_EQ(files.size(), which.size());
    for (size_t i = 0; i < which.size(); ++i) {
        // Position i in the list holds the record that stood at which[i] when the list was made.
        const Added& a = added[which[i]];
        SCOPED_TRACE(a.key);
        EXPECT_EQ(files.key(i), QString::fromUtf8(a.key));
        EXPECT_EQ(files.keyUtf8(i).data()[files.keyUtf8(i).size()], '\0') << "a key can go to the system as it is";
        // The comparison of texts below cannot tell these apart, because a null QString equals an
        // empty one; this check does.
        EXPECT_EQ(files.description(i).isNull(), a.description == nullptr);
        EXPECT_EQ(files.description(i), QString::fromUtf8(a.description));
        EXPECT_EQ(files.dateCreated(i), "2024-03-01 00:00:00");
        EXPECT_EQ(files.status(i), a.status);
        // Fatal, because the lines below dereference the pointer whenever an identity is expected.
        ASSERT_EQ(files.identity(i) != nullptr, a.identity);
        if (a.identity) {
            EXPECT_EQ(files.identity(i)->inode, which[i]);
            EXPECT_EQ(files.identity(i)->handle, QByteArray(8, char('a' + which[i])));
        }
    }
}

} // namespace

TEST(DescribedFiles, KeepsWhatWasAddedThroughErasuresAndFilters)
{
    // The mix has a missing, an empty and a multi-byte description, records with and without an
    // identity, and three statuses, so entries of unequal length lie next to each other when some
    // are taken out.
    const std::vector<Added> added = {
        {"/a/one.txt", "first", true, FileStatus::Missing},
        {"/a/two.txt", nullptr, true, FileStatus::Missing},
        {"/a/three.txt", "", false, FileStatus::Offline},
        {"/b/four \xc3\xa9.txt", "\xe6\x96\x87 text", true, FileStatus::Missing},
        {"/b/five.txt", "fifth", false, FileStatus::Missing},
        {"/c/six.txt", "sixth", true, FileStatus::Present},
    };
    const DescribedFiles files = listOf(added);
    expectHolds(files, added, {0, 1, 2, 3, 4, 5});
    // Compares addresses, not text: listOf sets the volume anew for each entry, so equal pointers
    // mean that the list made them share one buffer.
    EXPECT_EQ(files.identity(0)->volume.constData(), files.identity(1)->volume.constData())
        << "one copy of a volume's name for the files on it";

    struct Case {
        const char* name;
        // Makes the list only when its case runs, so a failure falls under that case's trace.
        std::function<DescribedFiles()> make;
        std::vector<size_t> holds;
    } cases[] = {
        {"erased",
            [&] {
                DescribedFiles list = listOf(added);
                // True marks an entry to remove: places 0, 2 and 5 go, and 1, 3 and 4 close up in
                // their old order.
                list.erase({true, false, true, false, false, true});
                return list;
            },
            {1, 3, 4}},
        {"erased to nothing",
            [&] {
                DescribedFiles list = listOf(added);
                list.erase(std::vector<bool>(added.size(), true));
                return list;
            },
            {}},
        {"the few offline, copied", [&] { return files.withStatus(FileStatus::Offline); }, {2}},
        {"the many missing, of a list that goes", [&] { return listOf(added).withStatus(FileStatus::Missing); },
            {0, 1, 3, 4}},
        {"the few present, of a list that goes", [&] { return listOf(added).withStatus(FileStatus::Present); }, {5}},
        {"missing, then erased",
            [&] {
                DescribedFiles list = files.withStatus(FileStatus::Missing);
                // The flags count places in the filtered list, not in `added`. The filter leaves
                // 0, 1, 3 and 4; removing its second and fourth entries leaves 0 and 3.
                list.erase({false, true, false, true});
                return list;
            },
            {0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectHolds(c.make(), added, c.holds);
    }
}

// A record whose text and date are empty columns: SQLite hands them over as views without data.
TEST(DescribedFiles, ColumnsWithoutBytesAreKeptEmpty)
{
    DescribedFiles files;
    // The description here is present but has no bytes, while the next record has none at all.
    // Only the second may read back as null.
    files.add("/a/one.txt", QByteArrayView(), QByteArrayView(), std::nullopt);
    files.add("/a/two.txt", std::nullopt, QByteArrayView(), std::nullopt);
    // An ordinary record after the two empty ones shows that they did not shift where later texts
    // are found.
    files.add("/a/three.txt", "third", "2024-03-01 00:00:00", std::nullopt);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files.key(0), "/a/one.txt");
    EXPECT_FALSE(files.description(0).isNull());
    EXPECT_TRUE(files.description(0).isEmpty());
    EXPECT_TRUE(files.dateCreated(0).isEmpty());
    EXPECT_TRUE(files.description(1).isNull());
    EXPECT_TRUE(files.dateCreated(1).isEmpty());
    EXPECT_EQ(files.key(2), "/a/three.txt");
    EXPECT_EQ(files.description(2), "third");
    EXPECT_EQ(files.dateCreated(2), "2024-03-01 00:00:00");
}
