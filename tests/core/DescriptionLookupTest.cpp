/*
 * Checks DescriptionLookup, which answers from a store file given by path, against six rows that
 * the fixture inserts before each test. A lookup by path tries the full path first and then the
 * bare name, while the two searches return found records that the tests compare by sorted key. The
 * tests construct their own lookup, apart from the fixture's connection, so changes made through
 * that connection show whether a lookup keeps up with the file. The rest covers a store that is
 * absent, a file that is no store, and the promise that reading leaves the file's bytes alone.
 */
#include "lookup/DescriptionLookup.h"

#include "AppError.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/Store.h"
#include "support/StoreFixture.h"

#include <QFile>

using namespace bw;
using namespace bw::test;

namespace {

class DescriptionLookupTest : public StoreFixture {
protected:
    // The base set-up runs first because the rows go into the store it prepares. The rows are
    // chosen to collide: IMG_0001.JPG is stored both as a bare name and under /photos, so a test
    // can tell which record wins.
    void SetUp() override
    {
        StoreFixture::SetUp();
        insert({"/docs/report.pdf", "quarterly figures", "2024-01-02 00:00:00"});
        insert({"IMG_0001.JPG", "every copy of the first photo", "2024-01-02 00:00:00"});
        insert({"/photos/IMG_0001.JPG", "the original", "2024-01-02 00:00:00"});
        insert({"Holiday", "a folder name everywhere", "2024-01-02 00:00:00"});
        insert({"/music/song [live]*.mp3", "odd characters, *stars* and #1 [brackets]", "2024-01-02 00:00:00"});
        insert({"/", "the root", "2024-01-02 00:00:00"});
    }
    // Another connection, as another copy of the program would write.
    void write(const QString& key, const QString& text) { addDescription(*dbDescriptions, key, text, QVariant()); }
    // Reduces results to their keys and sorts them, so a test does not depend on the order in
    // which a search returns its records. The expected lists must be sorted the same way before
    // comparing.
    static QStringList keys(const std::vector<FoundDescription>& found)
    {
        QStringList k;
        for (const FoundDescription& f : found)
            k << f.key;
        k.sort();
        return k;
    }
};

TEST_F(DescriptionLookupTest, FindsEachPathAsTheDescribeModeDoes)
{
    struct Case {
        const char* name;
        QString path;
        QString expected;
    };
    // For example, /backup/img_0001.jpg has no record of its own, so its last part is matched
    // without regard to case and finds IMG_0001.JPG. /docs/report finds nothing, because a key
    // must match whole.
    const std::vector<Case> cases = {
        {"own record", "/docs/report.pdf", "quarterly figures"},
        // Another file: full paths compare exactly.
        {"a path in another letter case is another file", "/DOCS/Report.PDF", ""},
        {"own record before the name-wide one", "/photos/IMG_0001.JPG", "the original"},
        {"name-wide record of a copy elsewhere", "/backup/IMG_0001.JPG", "every copy of the first photo"},
        {"name-wide record in another letter case", "/backup/img_0001.jpg", "every copy of the first photo"},
        {"a folder's name-wide record", "/trips/Holiday", "a folder name everywhere"},
        {"the root", "/", "the root"},
        {"wildcards are no wildcards here", "/music/song [live]*.mp3", "odd characters, *stars* and #1 [brackets]"},
        {"nothing stored", "/docs/other.pdf", ""},
        {"a name that is only part of a key", "/docs/report", ""},
        {"an empty path", "", ""},
    };
    DescriptionLookup lookup(DatabasePath);
    QStringList paths;
    for (const Case& c : cases)
        paths << c.path;
    // All paths go in one call, so the answers must come back in the order asked, with an empty
    // string holding the place of each miss.
    const QStringList found = lookup.describe(paths);
    // This must stop the test on failure, since the loop below indexes the answers by case number.
    ASSERT_EQ(found.size(), paths.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(found[qsizetype(i)].toStdString(), cases[i].expected.toStdString()) << cases[i].name;
}

TEST_F(DescriptionLookupTest, FollowsWhatOtherConnectionsCommit)
{
    DescriptionLookup lookup(DatabasePath);
    // The miss comes first on purpose: the same lookup object has then already read the store and
    // must not go on answering from what it saw.
    EXPECT_EQ(lookup.describe({"/new/file.txt"}), QStringList{""});
    write("/new/file.txt", "written after the first lookup");
    EXPECT_EQ(lookup.describe({"/new/file.txt"}), QStringList{"written after the first lookup"});
    EXPECT_EQ(lookup.search("after the first", 10).size(), 1u);
}

TEST_F(DescriptionLookupTest, AStoreThatIsMissingHoldsNothingUntilItAppears)
{
    // Neither the file nor its folder exists yet, and constructing the lookup must still succeed.
    const QString elsewhere = folder() + "/later/Blurbase.mdb";
    DescriptionLookup lookup(elsewhere);
    EXPECT_EQ(lookup.describe({"/docs/report.pdf", "/x"}), (QStringList{"", ""}));
    EXPECT_TRUE(lookup.search("", 10).empty());
    EXPECT_TRUE(lookup.searchTerms({"report"}, 10).empty());

    // Copied into place whole, as a restore puts a store back.
    QDir().mkpath(folder() + "/later");
    ASSERT_TRUE(QFile::copy(DatabasePath, elsewhere));
    EXPECT_EQ(lookup.describe({"/docs/report.pdf"}), QStringList{"quarterly figures"});

    // Another store put in its place is read afresh, even when nothing was committed to it.
    QFile::remove(elsewhere);
    // On Unix a removed file stays readable through a handle that is still open, so a lookup that
    // merely kept its connection would still answer "quarterly figures" here.
    EXPECT_EQ(lookup.describe({"/docs/report.pdf"}), QStringList{""});
}

TEST_F(DescriptionLookupTest, AFileThatIsNoStoreIsAnError)
{
    const QString foreign = folder() + "/foreign.mdb";
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Standard Jet DB, not SQLite at all, and long enough to be read as a header.............");
    f.close();
    DescriptionLookup lookup(foreign);
    // Unlike a missing file, which gives empty answers, a file with foreign content must raise an
    // error.
    EXPECT_THROW(lookup.describe({"/a"}), AppError);
    // Nothing was written to it.
    EXPECT_EQ(fileBytes(foreign).left(15), QByteArray("Standard Jet DB"));
}

TEST_F(DescriptionLookupTest, NeverWritesTheStore)
{
    const QByteArray before = fileBytes(DatabasePath);
    {
        // The inner scope destroys the lookup before the bytes are compared, so a write made while
        // closing would be noticed too.
        DescriptionLookup lookup(DatabasePath);
        lookup.describe({"/docs/report.pdf"});
        lookup.search("*", 10);
        lookup.searchTerms({"photo"}, 10);
    }
    EXPECT_EQ(fileBytes(DatabasePath), before);
    EXPECT_FALSE(QFile::exists(journalPathOf(DatabasePath)));
}

TEST_F(DescriptionLookupTest, SearchesAsTheBrowserDoes)
{
    struct Case {
        const char* name;
        QString words;
        QStringList keys;
    };
    const std::vector<Case> cases = {
        {"a word in any case", "FIGURES", {"/docs/report.pdf"}},
        {"a wildcard inside the words", "every*photo", {"IMG_0001.JPG"}},
        {"empty words list every description", "",
            {"/", "/docs/report.pdf", "/music/song [live]*.mp3", "/photos/IMG_0001.JPG", "Holiday", "IMG_0001.JPG"}},
        {"names are not searched", "report", {}},
    };
    DescriptionLookup lookup(DatabasePath);
    for (const Case& c : cases) {
        QStringList expected = c.keys;
        expected.sort();
        EXPECT_EQ(keys(lookup.search(c.words, 100)), expected) << c.name;
    }
    // Empty words match all six rows, so a result of two shows that the limit cuts the list.
    EXPECT_EQ(lookup.search("", 2).size(), 2u);
    // The range runs backwards, which makes the pattern invalid; that is reported as an error and
    // not as an empty result.
    EXPECT_THROW(lookup.search("[z-a]", 10), AppError);
}

TEST_F(DescriptionLookupTest, SearchesTermsInTheTextOrTheNameOfDescribedPaths)
{
    struct Case {
        const char* name;
        QStringList terms;
        QStringList keys;
    };
    // Terms are plain text, and each may be found in either place: "report" is in the file name
    // and "figures" in the description, so together they still match. "odd*stars" would match the
    // song's text if the star were a wildcard. An empty list finds nothing, whereas empty words
    // given to search list everything.
    const std::vector<Case> cases = {
        {"a word of the text", {"QUARTERLY"}, {"/docs/report.pdf"}},
        {"a part of the name", {"report"}, {"/docs/report.pdf"}},
        {"every term must be found", {"report", "figures"}, {"/docs/report.pdf"}},
        {"one term missing", {"report", "photo"}, {}},
        {"a folder of the path is not the name", {"docs"}, {}},
        {"name-wide records have no path to open", {"every copy"}, {}},
        {"pattern characters stand for themselves", {"[live]*"}, {"/music/song [live]*.mp3"}},
        {"a star is no wildcard", {"odd*stars"}, {}},
        {"a hash is no digit", {"#1"}, {"/music/song [live]*.mp3"}},
        {"a lone bracket", {"["}, {"/music/song [live]*.mp3"}},
        {"no terms", {}, {}},
        {"empty terms", {"", ""}, {}},
    };
    DescriptionLookup lookup(DatabasePath);
    for (const Case& c : cases) {
        QStringList expected = c.keys;
        expected.sort();
        EXPECT_EQ(keys(lookup.searchTerms(c.terms, 100)), expected) << c.name;
    }
}

} // namespace
