/*
 * Checks one change applied to the notes of several files at once, first as plain text through
 * changedNote, then against a store through describeEach. The fixture's three paths cover the
 * three ways a note is found: under the full path, under the bare file name, and not at all.
 * SetUp's two records are the starting point of each fixture test, and rows() reads the table
 * back, so that a record changed by mistake shows up as well.
 */
#include "flows/DescribeEach.h"

#include "AppError.h"
#include "store/Store.h"
#include "support/StoreFixture.h"

#include <QDate>

using namespace bw;
using namespace bw::test;

namespace {

TEST(ChangedNote, ByTheChangeAsked)
{
    struct Case {
        const char* name;
        QString current;
        EachChange change;
        QString text;
        QString find;
        // No value means there is nothing to write; describeEach leaves such an item out of its
        // count.
        std::optional<QString> result;
    };
    // Append puts a blank between the texts only where a note exists: "photo" and "2024" give
    // "photo 2024", but an empty note gives just "2024".
    const std::vector<Case> cases = {
        {"set over a note", "old", EachChange::Set, "new", "", "new"},
        {"set where there is none", "", EachChange::Set, "new", "", "new"},
        {"set to the same text changes nothing", "same", EachChange::Set, "same", "", std::nullopt},
        {"append after a blank", "photo", EachChange::Append, "2024", "", "photo 2024"},
        {"append where there is none", "", EachChange::Append, "2024", "", "2024"},
        {"replace every occurrence", "a-b-a", EachChange::Replace, "x", "a", "x-b-x"},
        {"replace is case-sensitive", "Draft", EachChange::Replace, "final", "draft", std::nullopt},
        {"replace by nothing", "draft copy", EachChange::Replace, "", "draft ", "copy"},
        {"replace where there is none", "", EachChange::Replace, "x", "a", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(changedNote(c.current, c.change, c.text, c.find), c.result) << c.name;
}

class DescribeEachTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        insert({"/p/own.jpg", "own note", "2020-05-06 00:00:00"});
        // Keyed by the bare name, so it serves /p/copy.jpg without being that path's own record.
        insert({"copy.jpg", "every copy", "2020-05-06 00:00:00"});
    }
    int each(const QStringList& paths, EachChange change, const QString& text, const QString& find = {})
    {
        return describeEach(*dbDescriptions, *rsDescriptions, paths, change, text, find);
    }
    QString today() const { return QDate::currentDate().toString("yyyy-MM-dd") + " 00:00:00"; }
    const QStringList m_paths{"/p/own.jpg", "/p/copy.jpg", "/p/new.jpg"};
};

TEST_F(DescribeEachTest, ReadsTheNotesAsTheDescribeModeShowsThem)
{
    // Four paths go in, own.jpg twice, and three items come out in the order of first appearance.
    const std::vector<EachItem> items = currentNotes(*rsDescriptions, m_paths + QStringList{"/p/own.jpg"});
    ASSERT_EQ(items.size(), 3u) << "each path once";
    EXPECT_EQ(items[0].current, "own note");
    EXPECT_EQ(items[0].found, DescriptionFound::Path);
    EXPECT_EQ(items[1].current, "every copy");
    EXPECT_EQ(items[1].found, DescriptionFound::NameWide);
    EXPECT_EQ(items[2].current, "");
    EXPECT_EQ(items[2].found, DescriptionFound::None);
}

TEST_F(DescribeEachTest, WritesEachItemsOwnDescriptionAndLeavesTheNameWideOne)
{
    EXPECT_EQ(each(m_paths, EachChange::Append, "(2024)"), 3);
    EXPECT_EQ(rows(),
        (std::vector<Row>{{"/p/copy.jpg", "every copy (2024)", today()}, {"/p/new.jpg", "(2024)", today()},
            {"/p/own.jpg", "own note (2024)", "2020-05-06 00:00:00"},
            {"copy.jpg", "every copy", "2020-05-06 00:00:00"}}));

    // All three paths have their own record by now, made or changed by the append, so each one
    // contains a "2024" to replace.
    EXPECT_EQ(each(m_paths, EachChange::Replace, "2025", "2024"), 3);
    EXPECT_EQ(rows()[2].description, "own note (2025)");
    EXPECT_EQ(each(m_paths, EachChange::Replace, "x", "not there"), 0);
    EXPECT_EQ(each(m_paths, EachChange::Set, "one text"), 3);
    for (const Row& row : rows())
        EXPECT_EQ(row.description, row.key == "copy.jpg" ? "every copy" : "one text") << row.key.toStdString();
}

TEST_F(DescribeEachTest, AFailureWritesNothing)
{
    const std::vector<Row> before = rows();
    struct Case {
        const char* name;
        QStringList paths;
        EachChange change;
        QString text;
        QString find;
    };
    // Where a single item is at fault, good ones stand beside it, so that writes made before the
    // error was met would show: the overlong path comes after three valid ones.
    const std::vector<Case> cases = {
        {"an empty text", m_paths, EachChange::Set, "", ""},
        {"an empty text to find", m_paths, EachChange::Replace, "x", ""},
        {"a note left empty", m_paths, EachChange::Replace, "", "own note"},
        {"a path too long for a key, last", m_paths + QStringList{"/" + QString(5000, 'a')}, EachChange::Set, "t", ""},
        {"a text too wide for the field", m_paths, EachChange::Append, QString(65536, 'w'), ""},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(each(c.paths, c.change, c.text, c.find), AppError) << c.name;
        EXPECT_EQ(rows(), before) << c.name;
    }
    // The store is usable afterwards: nothing was left pending on the cursor.
    EXPECT_EQ(each({"/p/new.jpg"}, EachChange::Set, "fine"), 1);
}

} // namespace
