#include "store/Revisions.h"
#include "AppError.h"
#include "platform/WallClock.h"
#include "settings/Settings.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/MachineId.h"
#include "store/Store.h"
#include "store/TableCursor.h"
#include "support/CursorWrites.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

using namespace bw;
using namespace bw::test;

namespace {

constexpr qint64 Day = 86400LL * 1'000'000'000;

void store(const QString& key, const QString& text)
{
    storeThroughCursor(key, text);
}

void rekey(const QString& from, const QString& to)
{
    rekeyThroughCursor(from, to);
}

void deleteKey(const QString& key)
{
    deleteThroughCursor(key);
}

qint64 revisionCount()
{
    return dbDescriptions->scalar("SELECT count(*) FROM Revisions").toLongLong();
}

std::optional<Revision> latest()
{
    const qint64 number = dbDescriptions->scalar("SELECT max(\"Revision\") FROM Revisions").toLongLong();
    return revisionByNumber(*dbDescriptions, number);
}

void writeSettings(const QByteArray& ini)
{
    QDir().mkpath(QFileInfo(settingsPath()).absolutePath());
    QFile f(settingsPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(ini);
}

class Revisions : public StoreFixture {
protected:
    void TearDown() override
    {
        QFile::remove(settingsPath());
        StoreFixture::TearDown();
    }
    SetClock m_clock;
};

} // namespace

// Every way a description is written (the describe dialogs and the browser through the table
// cursor, the CSV and comment imports through the merge, the finder's rename and the relink
// through the re-key of a path, blurb through all of these) appends exactly one revision, in the
// write's own transaction: the key and text as written, or the deletion, its time and this
// machine, and the revision it replaced.
TEST_F(Revisions, EveryKindOfWriteLeavesExactlyOneRevision)
{
    struct Case {
        const char* name;
        std::function<void()> before;
        std::function<void()> write;
        QString key;
        QVariant text;
        bool deleted;
        bool replacesOne; // the record had a revision before
    } cases[] = {
        {"add", [] {}, [] { store("/d/a.txt", "one"); }, "/d/a.txt", "one", false, false},
        {"add of a name-wide key", [] {}, [] { store("a.txt", "every a"); }, "a.txt", "every a", false, false},
        {"change of the text", [] { store("/d/a.txt", "one"); }, [] { store("/d/a.txt", "two"); }, "/d/a.txt", "two",
            false, true},
        {"re-key in the browser", [] { store("/d/a.txt", "one"); }, [] { rekey("/d/a.txt", "/d/b.txt"); }, "/d/b.txt",
            "one", false, true},
        {"delete", [] { store("/d/a.txt", "one"); }, [] { deleteKey("/d/a.txt"); }, "/d/a.txt", "one", true, true},
        {"import of a new key", [] {},
            [] { rsDescriptions->merge("/d/n.txt", QString("new"), QString("2024-01-01 00:00:00")); }, "/d/n.txt",
            "new", false, false},
        {"import over a known key", [] { store("A.TXT", "old"); },
            [] { rsDescriptions->merge("a.txt", QString("imported"), QString("2024-01-01 00:00:00")); }, "A.TXT",
            "imported", false, true},
        {"re-key of a moved file (finder, relink)", [] { store("/d/a.txt", "one"); },
            [] { EXPECT_EQ(rekeyPath(*dbDescriptions, "/d/a.txt", "/e/a.txt"), 1); }, "/e/a.txt", "one", false, true},
        {"a write inside a batch", [] { store("/d/a.txt", "one"); },
            [] {
                Transaction batch(*dbDescriptions);
                store("/d/a.txt", "in the batch");
                batch.commit();
            },
            "/d/a.txt", "in the batch", false, true},
        {"a deleted key written again goes on with its history",
            [] {
                store("/d/a.txt", "one");
                deleteKey("/d/a.txt");
            },
            [] { store("/d/a.txt", "again"); }, "/d/a.txt", "again", false, true},
    };
    const QString machine = machineIdOf(DatabasePath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbDescriptions->exec("DELETE FROM Descriptions; DELETE FROM Revisions");
        c.before();
        const std::optional<Revision> previous = latest();
        const qint64 count = revisionCount();
        m_clock.now += 1000;
        c.write();
        EXPECT_EQ(revisionCount(), count + 1);
        const std::optional<Revision> r = latest();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->key, c.key);
        EXPECT_EQ(r->text, c.text);
        EXPECT_EQ(r->deleted, c.deleted);
        EXPECT_EQ(r->changedNs, m_clock.now);
        EXPECT_EQ(r->origin, machine);
        EXPECT_EQ(r->replaces.has_value(), c.replacesOne);
        if (c.replacesOne) {
            ASSERT_TRUE(previous);
            EXPECT_EQ(*r->replaces, previous->number);
            EXPECT_EQ(r->record, previous->record) << "the history stays with its description";
        }
        // The time of change and origin of the description are its latest revision's.
        if (!c.deleted) {
            rsDescriptions->seek(c.key);
            ASSERT_FALSE(rsDescriptions->noMatch());
            EXPECT_EQ(latestRevisionOf(*dbDescriptions, r->record)->number, r->number);
        }
    }
}

TEST_F(Revisions, AWriteThatFailsOrIsUndoneLeavesNone)
{
    struct Case {
        const char* name;
        std::function<void()> write;
    } cases[] = {
        {"a key that is taken", [] { EXPECT_THROW(rekey("/d/a.txt", "/d/b.txt"), AppError); }},
        {"a text too long", [] { EXPECT_THROW(store("/d/a.txt", QString(65537, 'x')), AppError); }},
        {"a batch rolled back",
            [] {
                Transaction batch(*dbDescriptions);
                store("/d/a.txt", "never");
                deleteKey("/d/b.txt");
            }},
        {"the same text again", [] { store("/d/a.txt", "a"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbDescriptions->exec("DELETE FROM Descriptions; DELETE FROM Revisions");
        store("/d/a.txt", "a");
        store("/d/b.txt", "b");
        rsDescriptions->cancelUpdate();
        const qint64 count = revisionCount();
        c.write();
        rsDescriptions->cancelUpdate();
        EXPECT_EQ(revisionCount(), count);
    }
}

TEST_F(Revisions, HistoryFollowsTheDescriptionThroughReKeysAndBack)
{
    store("/d/a.txt", "one");
    store("/d/a.txt", "two");
    rekey("/d/a.txt", "/d/b.txt");
    store("/d/b.txt", "three");
    std::vector<QString> texts;
    for (const Revision& r : historyOf(*dbDescriptions, "/d/b.txt"))
        texts.push_back(r.key + '=' + r.text.toString());
    EXPECT_EQ(texts, (std::vector<QString>{"/d/b.txt=three", "/d/b.txt=two", "/d/a.txt=two", "/d/a.txt=one"}));
    // /d/a.txt names nothing now; /D/B.TXT is another file.
    EXPECT_TRUE(historyOf(*dbDescriptions, "/d/a.txt").empty());
    EXPECT_TRUE(historyOf(*dbDescriptions, "/D/B.TXT").empty());

    deleteKey("/d/b.txt");
    const std::vector<Revision> deleted = recentlyDeleted(*dbDescriptions);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].key, "/d/b.txt");
    EXPECT_EQ(deleted[0].text, "three");
    EXPECT_EQ(historyOf(*dbDescriptions, "/d/b.txt").size(), 5u);
    store("/d/b.txt", "back");
    EXPECT_TRUE(recentlyDeleted(*dbDescriptions).empty());
    EXPECT_EQ(historyOf(*dbDescriptions, "/d/b.txt").size(), 6u);
}

TEST_F(Revisions, HistoryIsBoundedBySettings)
{
    struct Case {
        const char* name;
        QByteArray settings;
        int revisionsKept;
        int daysKept;
    } cases[] = {
        {"defaults", "", 50, 90},
        {"fewer", "[History]\nRevisionsKept=3\nDeletedDaysKept=2\n", 3, 2},
        {"nonsense gives the defaults", "[History]\nRevisionsKept=none\nDeletedDaysKept=-4\n", 50, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(c.settings);
        dbDescriptions->exec("DELETE FROM Descriptions; DELETE FROM Revisions");
        for (int i = 0; i < c.revisionsKept + 5; ++i)
            store("/d/often.txt", QString::number(i));
        const std::vector<Revision> kept = historyOf(*dbDescriptions, "/d/often.txt");
        ASSERT_EQ(int(kept.size()), c.revisionsKept);
        EXPECT_EQ(kept.front().text, QString::number(c.revisionsKept + 4));

        // A deletion is kept for the days set, then its history goes at the next write.
        store("/d/gone.txt", "gone");
        deleteKey("/d/gone.txt");
        m_clock.now += c.daysKept * Day - 1;
        store("/d/other.txt", "a write");
        EXPECT_EQ(recentlyDeleted(*dbDescriptions).size(), 1u);
        m_clock.now += 2;
        store("/d/other.txt", "a later write");
        EXPECT_TRUE(recentlyDeleted(*dbDescriptions).empty());
        EXPECT_TRUE(historyOf(*dbDescriptions, "/d/gone.txt").empty());
    }
}

// An import adds many records in one transaction; whatever else that transaction does to them
// afterwards, each write keeps its own revision, in the order of the writes, and each new record's
// first revision holds the key and text it was added with.
TEST_F(Revisions, NewRecordsOfOneTransactionKeepARevisionEachWhateverFollows)
{
    auto merge = [](const QString& key, const QString& text) {
        rsDescriptions->merge(key, text, QString("2024-01-01 00:00:00"));
    };
    struct Case {
        const char* name;
        std::function<void()> then;
        std::vector<QString> revisions; // key=text, or key-text for a deletion, by number
    } cases[] = {
        {"nothing", [] {}, {"/d/1=one", "/d/2=two", "/d/3=three"}},
        {"the same key merged again", [&] { merge("/d/1", "again"); },
            {"/d/1=one", "/d/2=two", "/d/3=three", "/d/1=again"}},
        {"a change through the cursor", [] { store("/d/2", "changed"); },
            {"/d/1=one", "/d/2=two", "/d/3=three", "/d/2=changed"}},
        {"a delete", [] { deleteKey("/d/3"); }, {"/d/1=one", "/d/2=two", "/d/3=three", "/d/3-three"}},
        {"a delete of many, in the order given",
            [] {
                EXPECT_EQ(deleteDescriptions(*dbDescriptions, {"/d/3", "/d/1"}), (std::vector<bool>{true, true}));
            },
            {"/d/1=one", "/d/2=two", "/d/3=three", "/d/3-three", "/d/1-one"}},
        {"a folder re-key", [] { EXPECT_EQ(rekeyPath(*dbDescriptions, "/d", "/e"), 3); },
            {"/d/1=one", "/d/2=two", "/d/3=three", "/e/1=one", "/e/2=two", "/e/3=three"}},
        {"a re-key key by key", [] { EXPECT_EQ(rekeyPathKeyByKey(*dbDescriptions, "/d/1", "/f/1"), 1); },
            {"/d/1=one", "/d/2=two", "/d/3=three", "/f/1=one"}},
        {"more new records after a change",
            [&] {
                merge("/d/1", "again");
                merge("/d/4", "four");
            },
            {"/d/1=one", "/d/2=two", "/d/3=three", "/d/1=again", "/d/4=four"}},
        {"a savepoint that takes one back",
            [&] {
                Transaction inner(*dbDescriptions);
                merge("/d/5", "never");
            },
            {"/d/1=one", "/d/2=two", "/d/3=three"}},
        {"the history read before the commit",
            [] {
                const std::vector<Revision> h = historyOf(*dbDescriptions, "/d/2");
                ASSERT_EQ(h.size(), 1u);
                EXPECT_EQ(h[0].text, "two");
            },
            {"/d/1=one", "/d/2=two", "/d/3=three"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbDescriptions->exec("DELETE FROM Descriptions; DELETE FROM Revisions");
        {
            Transaction batch(*dbDescriptions);
            merge("/d/1", "one");
            merge("/d/2", "two");
            merge("/d/3", "three");
            c.then();
            batch.commit();
        }
        std::vector<QString> revisions;
        Statement s(*dbDescriptions, R"(SELECT r."File Name", r."Description", r."Deleted", r."Replaces",
            (SELECT max(p."Revision") FROM Revisions p WHERE p."Record" = r."Record" AND p."Revision" < r."Revision")
            FROM Revisions r ORDER BY r."Revision")");
        while (s.step()) {
            revisions.push_back(s.text(0) + (s.int64(2) ? '-' : '=') + s.text(1));
            EXPECT_EQ(s.value(3), s.value(4)) << "each revision replaces the one before it of its record";
        }
        EXPECT_EQ(revisions, c.revisions);
        // Every record's latest revision is what it holds now.
        EXPECT_EQ(dbDescriptions
                      ->scalar(R"(SELECT count(*) FROM Descriptions d WHERE NOT EXISTS (SELECT 1 FROM Revisions r
                WHERE r."Record" = d.rowid AND r."File Name" = d."File Name" AND r."Description" IS d."Description"
                  AND r."Revision" = (SELECT max("Revision") FROM Revisions WHERE "Record" = d.rowid)))")
                      .toLongLong(),
            0);
    }
}

// The id is made once, beside the store, and read again by every later process.
TEST_F(Revisions, TheMachineIdIsMadeOnceBesideTheStore)
{
    store("/d/a.txt", "one");
    const QString path = machineIdPathOf(DatabasePath);
    EXPECT_EQ(QFileInfo(path).dir(), QFileInfo(DatabasePath).dir());
    const QByteArray bytes = fileBytes(path);
    EXPECT_EQ(bytes.size(), 33);
    EXPECT_EQ(bytes.trimmed(), machineIdOf(DatabasePath).toLatin1());
    store("/d/a.txt", "two");
    EXPECT_EQ(fileBytes(path), bytes);
    EXPECT_EQ(dbDescriptions->scalar("SELECT count(*) FROM Origins").toLongLong(), 1);
}
