#include "store/DescriptionWrites.h"
#include "AppError.h"
#include "comments/CommentMirror.h"
#include "exchange/CsvImport.h"
#include "exchange/CsvReader.h"
#include "settings/Settings.h"
#include "store/Database.h"
#include "store/Identities.h"
#include "store/IdentitiesAhead.h"
#include "store/KeyRule.h"
#include "store/SchemaSteps.h"
#include "store/Store.h"
#include "store/TableCursor.h"
#include "support/CursorWrites.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <thread>

#include <sqlite3.h>

#include <sys/stat.h>

using namespace bw;
using namespace bw::test;

namespace {

QString makeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

quint64 inodeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

void store(const QString& key, const QString& text)
{
    storeThroughCursor(key, text);
}

void rekey(const QString& from, const QString& to)
{
    rekeyThroughCursor(from, to);
}

class DescriptionWrites : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        m_files = QDir(folder()).filePath("files");
        QDir().mkpath(m_files);
    }
    void TearDown() override
    {
        setDescriptionCommittedListener({});
        StoreFixture::TearDown();
    }
    QString file(const QString& name) const { return m_files + '/' + name; }
    std::optional<FileIdentity> identity(const QString& key) const { return storedIdentity(*dbDescriptions, key); }
    qint64 identityCount() const { return dbDescriptions->scalar("SELECT count(*) FROM Identities").toLongLong(); }

private:
    QString m_files;
};

} // namespace

// What each kind of write leaves in Identities for its key.
TEST_F(DescriptionWrites, EachWriteKeepsTheIdentityInStepWithItsKey)
{
    const QString a = makeFile(file("a.txt"), "hello");
    const QString folderPath = file("sub");
    QDir().mkpath(folderPath);

    // Created, path exists: the file's identity as it is.
    store(a, "first");
    std::optional<FileIdentity> id = identity(a);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->inode, inodeOf(a));
    EXPECT_EQ(id->size, 5);
    EXPECT_FALSE(id->folder);
    EXPECT_FALSE(id->mountPoint.isEmpty());
    EXPECT_NE(id->device, 0u);

    store(folderPath, "a folder");
    ASSERT_TRUE(identity(folderPath));
    EXPECT_TRUE(identity(folderPath)->folder);

    // Name-wide, and a path that is not there: no identity.
    store("a.txt", "every a.txt");
    store(file("nowhere.txt"), "missing");
    EXPECT_FALSE(identity("a.txt"));
    EXPECT_FALSE(identity(file("nowhere.txt")));

    // Changed while its file is gone: the last identity stays, so the file can be found again.
    const quint64 inode = id->inode;
    QFile::remove(a);
    store(a, "changed while missing");
    ASSERT_TRUE(identity(a));
    EXPECT_EQ(identity(a)->inode, inode);

    // Re-keyed to a path that exists: the new file's identity, the old key's gone.
    const QString b = makeFile(file("b.txt"), "bee");
    rekey(a, b);
    EXPECT_FALSE(identity(a));
    ASSERT_TRUE(identity(b));
    EXPECT_EQ(identity(b)->inode, inodeOf(b));

    // Re-keyed to a path that does not exist: no identity.
    rekey(b, file("c.txt"));
    EXPECT_FALSE(identity(b));
    EXPECT_FALSE(identity(file("c.txt")));

    // Deleted: gone with it.
    TableCursor& rs = *rsDescriptions;
    rs.seek(folderPath);
    rs.deleteRecord();
    EXPECT_FALSE(identity(folderPath));
    EXPECT_EQ(identityCount(), 0);
}

TEST_F(DescriptionWrites, ImportRecordsTheIdentityOfEveryPathThatExists)
{
    const QString a = makeFile(file("a.txt"));
    const QString b = makeFile(file("b.txt"));
    store(b, "before");
    QFile::remove(b);
    const QByteArray csv = "\"" + a.toUtf8() + "\",\"one\",\"1/17/2000\"\n\"" + b.toUtf8()
        + "\",\"two\",\"1/17/2000\"\n\"" + file("none.txt").toUtf8() + "\",\"three\",\"1/17/2000\"\n";
    CsvReader reader{QByteArrayView(csv)};
    importDescriptions(reader, "test.csv", {});
    ASSERT_TRUE(identity(a));
    EXPECT_EQ(identity(a)->inode, inodeOf(a));
    EXPECT_TRUE(identity(b)) << "a known key whose file is missing keeps its last identity";
    EXPECT_FALSE(identity(file("none.txt")));
}

// The import looks at its files ahead of the writes, on other threads, piece by piece: what it
// records must be what a look at each file during its write records, over many pieces.
TEST_F(DescriptionWrites, AnImportOfManyPiecesRecordsTheIdentityOfEachFileAsItIs)
{
    QByteArray csv;
    std::vector<QString> keys;
    for (int i = 0; i < 1300; ++i) {
        const QString key = file(QStringLiteral("many/%1.txt").arg(i));
        if (i % 3 != 0)
            makeFile(key);
        keys.push_back(key);
    }
    keys.push_back(keys[700]); // a key again, several pieces on
    keys.push_back(makeFile(file("plain.txt")) + "/below"); // below a file: ENOTDIR
    keys.push_back(QStringLiteral("name-wide.txt"));
    for (const QString& key : keys)
        csv += "\"" + key.toUtf8() + "\",\"about it\",\"1/17/2000\"\n";
    CsvReader reader{QByteArrayView(csv)};
    importDescriptions(reader, "test.csv", {});
    int recorded = 0;
    for (int i = 0; i < 1300; ++i) {
        SCOPED_TRACE(i);
        const std::optional<FileIdentity> id = identity(keys[size_t(i)]);
        ASSERT_EQ(id.has_value(), i % 3 != 0);
        if (id) {
            EXPECT_EQ(id->inode, inodeOf(keys[size_t(i)]));
            ++recorded;
        }
    }
    EXPECT_FALSE(identity(keys[1301]));
    EXPECT_FALSE(identity(keys[1302]));
    EXPECT_EQ(identityCount(), recorded);
}

// What the import's read-ahead gives the writes: each look once, for the pieces kept.
TEST_F(DescriptionWrites, IdentitiesReadAheadAreTakenOnceWhileTheirPieceIsKept)
{
    const QString a = makeFile(file("a.txt"));
    const QString b = makeFile(file("b.txt"));
    const QString c = makeFile(file("c.txt"));
    EXPECT_FALSE(IdentitiesAhead::take(a)) << "nothing is read ahead without one";
    IdentitiesAhead ahead;
    ahead.give({a, file("gone.txt"), QStringLiteral("name-wide")});
    ahead.give({b});
    const std::optional<IdentitiesAhead::Look> lookA = IdentitiesAhead::take(a);
    ASSERT_TRUE(lookA && lookA->identity);
    EXPECT_EQ(lookA->identity->inode, inodeOf(a));
    EXPECT_FALSE(IdentitiesAhead::take(a)) << "taken once";
    const std::optional<IdentitiesAhead::Look> gone = IdentitiesAhead::take(file("gone.txt"));
    ASSERT_TRUE(gone);
    EXPECT_FALSE(gone->identity);
    EXPECT_EQ(gone->error, ENOENT);
    EXPECT_FALSE(IdentitiesAhead::take(QStringLiteral("name-wide"))) << "only full paths are looked at";
    ahead.give({c});
    EXPECT_FALSE(IdentitiesAhead::take(file("gone.txt")));
    const std::optional<IdentitiesAhead::Look> lookC = IdentitiesAhead::take(c);
    ASSERT_TRUE(lookC && lookC->identity);
    EXPECT_EQ(lookC->identity->inode, inodeOf(c));
    ahead.give({a});
    EXPECT_FALSE(IdentitiesAhead::take(b)) << "two pieces on, b's was dropped";
}

// The listener hears of a write only once it is committed, and never of one rolled back.
// A write inside a caller's transaction, its identity, and the listener's notice all stand or
// fall with that transaction, savepoints included.
TEST_F(DescriptionWrites, WritesInACallersTransactionCommitOrRollBackWithIt)
{
    std::vector<DescriptionChange> heard;
    bool inTransaction = false;
    setDescriptionCommittedListener([&](const DescriptionChange& c) {
        inTransaction = inTransaction || dbDescriptions->inTransaction();
        heard.push_back(c);
    });
    const QString kept = makeFile(file("kept.txt"));
    const QString dropped = makeFile(file("dropped.txt"));
    const QString never = makeFile(file("never.txt"));
    Database& db = *dbDescriptions;
    {
        Transaction outer(db);
        addDescription(db, kept, "k", "2024-03-01 00:00:00");
        {
            Transaction inner(db);
            addDescription(db, dropped, "d", "2024-03-01 00:00:00");
        } // rolled back
        EXPECT_TRUE(heard.empty()) << "told before the commit";
        outer.commit();
    }
    {
        Transaction rolledBack(db);
        addDescription(db, never, "n", "2024-03-01 00:00:00");
    }
    rekeyPath(db, kept, file("moved.txt"));
    EXPECT_FALSE(inTransaction);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].kind, DescriptionChange::Kind::Stored);
    EXPECT_EQ(heard[0].key, kept);
    EXPECT_EQ(heard[1].kind, DescriptionChange::Kind::Rekeyed);
    EXPECT_EQ(heard[1].oldKey, kept);
    EXPECT_EQ(heard[1].key, file("moved.txt"));
    EXPECT_EQ(identityCount(), 0) << "an identity outlived its rolled-back description, or a re-key kept the old one";
    QFile::rename(kept, file("moved.txt"));
    {
        Transaction outer(db);
        addDescription(db, file("other.txt"), "o", "2024-03-01 00:00:00");
        rsDescriptions->seek(file("moved.txt"));
        rsDescriptions->edit();
        rsDescriptions->setField("Description", "changed in the batch");
        rsDescriptions->update();
        outer.commit();
    }
    ASSERT_TRUE(identity(file("moved.txt")));
    EXPECT_EQ(identity(file("moved.txt"))->inode, inodeOf(file("moved.txt")));
}

// The browser kept the deletes before a failure where Missing Files rolled them all back; the one
// delete that all of them use now keeps none after any failure.
TEST_F(DescriptionWrites, DeleteTheseDescriptionsIsAllOrNothing)
{
    struct Case {
        const char* name;
        std::vector<QString> keys;
        const char* refused; // a key whose delete fails, or null
        std::vector<bool> deleted;
        std::vector<QString> left;
        int stopAt = -1; // the progress call (counted from 0) that stops it
    } cases[] = {
        {"every key described", {"/a", "/b"}, nullptr, {true, true}, {"/c"}},
        {"a key without a description is passed over", {"/a", "/none", "/c"}, nullptr, {true, false, true}, {"/b"}},
        {"found as a seek finds it, and only once", {"/a", "/a"}, nullptr, {true, false}, {"/b", "/c"}},
        {"a full path in other letter case is another file", {"/A", "/a"}, nullptr, {false, true}, {"/b", "/c"}},
        {"stopped half way keeps none", {"/a", "/b", "/c"}, nullptr, {false, false, false}, {"/a", "/b", "/c"}, 2},
        {"stopped once all are done, before the commit, keeps none", {"/a", "/b"}, nullptr, {false, false},
            {"/a", "/b", "/c"}, 2},
        {"a failure half way keeps none", {"/a", "/b", "/c"}, "/b", {}, {"/a", "/b", "/c"}},
    };
    Database& db = *dbDescriptions;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.exec("DELETE FROM Descriptions");
        db.exec("DROP TRIGGER IF EXISTS refuse");
        for (const char* key : {"/a", "/b", "/c"})
            store(key, "text");
        if (c.refused) {
            db.exec(
                QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE DELETE ON Descriptions WHEN old.\"File Name\" = '%1' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                    .arg(c.refused)
                    .toUtf8()
                    .constData());
            EXPECT_THROW(deleteDescriptions(db, c.keys), AppError);
        } else {
            std::vector<std::pair<qsizetype, qsizetype>> told;
            const WriteProgress progress = [&](qsizetype done, qsizetype total) {
                told.emplace_back(done, total);
                return int(told.size()) - 1 != c.stopAt;
            };
            EXPECT_EQ(deleteDescriptions(db, c.keys, progress), c.deleted);
            // Before each key and once all are done.
            const qsizetype total = qsizetype(c.keys.size());
            std::vector<std::pair<qsizetype, qsizetype>> expected;
            for (qsizetype done = 0; done <= total && (c.stopAt < 0 || done <= c.stopAt); ++done)
                expected.emplace_back(done, total);
            EXPECT_EQ(told, expected);
        }
        std::vector<QString> left;
        for (const char* key : {"/a", "/b", "/c"}) {
            rsDescriptions->seek(key);
            if (!rsDescriptions->noMatch())
                left.push_back(key);
        }
        EXPECT_EQ(left, c.left);
        EXPECT_FALSE(db.inTransaction());
    }
    db.exec("DROP TRIGGER IF EXISTS refuse");
}

// A window runs a long write on another thread with the connection lent to it. The listener is
// window-thread work: it hears nothing until the lender runs the held actions, in slices if it
// likes, and a write that commits before they all ran has the rest run first, in the writes' order.
TEST_F(DescriptionWrites, AWriteOnALentConnectionIsHeardOnTheLenderInTheOrderOfTheWrites)
{
    Database& db = *dbDescriptions;
    for (const char* key : {"/a", "/b"})
        store(key, "text");
    std::vector<QString> heard;
    bool elsewhere = false;
    const std::thread::id lender = std::this_thread::get_id();
    setDescriptionCommittedListener([&](const DescriptionChange& c) {
        heard.push_back(c.key);
        elsewhere = elsewhere || std::this_thread::get_id() != lender;
    });
    db.lend();
    // The lender starts no write of its own meanwhile.
    EXPECT_TRUE(db.inTransaction());
    bool borrowerSawTransaction = true;
    std::thread borrower([&] {
        borrowerSawTransaction = db.inTransaction();
        deleteDescriptions(db, {"/a", "/b"});
        addDescription(db, "/c", "alone", QVariant());
    });
    borrower.join();
    db.takeBack();
    EXPECT_FALSE(borrowerSawTransaction);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_TRUE(heard.empty());

    EXPECT_TRUE(db.runHeldActions(std::chrono::nanoseconds(0)));
    EXPECT_EQ(heard, std::vector<QString>{"/a"});
    addDescription(db, "/d", "later", QVariant());
    EXPECT_EQ(heard, (std::vector<QString>{"/a", "/b", "/c", "/d"}));
    EXPECT_FALSE(db.runHeldActions(std::chrono::hours(1)));
    EXPECT_FALSE(elsewhere);
    setDescriptionCommittedListener({});
}

TEST_F(DescriptionWrites, AFolderReKeysEveryDescriptionBelowItAndNothingElse)
{
    for (const char* key : {"/d/photos", "/d/photos/a.jpg", "/d/photos/deep/b.jpg", "/d/PHOTOS/x.jpg",
             "/d/photos2/c.jpg", "/d/photos.txt", "photos"})
        store(key, QString::fromLatin1(key));
    // /d/PHOTOS is another folder than /d/photos: its file stays where it is.
    EXPECT_EQ(rekeyPath(*dbDescriptions, "/d/photos/", "/e/pics"), 3);
    std::vector<QString> keys;
    for (const Row& r : rows())
        keys.push_back(r.key);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys,
        (std::vector<QString>{"/d/PHOTOS/x.jpg", "/d/photos.txt", "/d/photos2/c.jpg", "/e/pics", "/e/pics/a.jpg",
            "/e/pics/deep/b.jpg", "photos"}));
    // Texts go with their keys.
    rsDescriptions->seek("/e/pics/deep/b.jpg");
    EXPECT_EQ(rsDescriptions->text("Description"), "/d/photos/deep/b.jpg");

    // One new key taken: nothing moves, and the error names it.
    store("/f/pics/a.jpg", "in the way");
    const std::vector<Row> before = rows();
    try {
        rekeyPath(*dbDescriptions, "/e/pics", "/f/pics");
        ADD_FAILURE() << "a taken key was overwritten";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number, ErrorNumber::DuplicateKey);
        EXPECT_TRUE(e.text.contains("/f/pics/a.jpg")) << e.text.toStdString();
    }
    EXPECT_EQ(rows(), before);
}

namespace {

// Every table that a re-key writes, row by row as text, but the times of change (the two ways run
// at different times). Blobs as hex.
std::vector<QString> storeContents(Database& db)
{
    const char* const tables[] = {
        R"(SELECT 'D', rowid, "File Name", "Description", "Date Created" FROM Descriptions ORDER BY rowid)",
        R"(SELECT 'R', "Revision", "Record", "File Name", "Description", "Deleted", "Origin", "Replaces",
            "Date Created" FROM Revisions ORDER BY "Revision")",
        R"(SELECT 'I', d."File Name", i.* FROM Identities i LEFT JOIN Descriptions d ON d.rowid = i."Record"
            ORDER BY i."Record")",
        R"(SELECT 'C', * FROM Copies ORDER BY "Path", "Copy")",
        R"(SELECT 'Q', * FROM MirrorQueue ORDER BY "Path")",
    };
    std::vector<QString> out;
    for (const char* sql : tables) {
        Statement s(db, sql);
        while (s.step()) {
            QString line;
            for (int c = 0; c < sqlite3_column_count(s.handle()); ++c) {
                if (sqlite3_column_type(s.handle(), c) == SQLITE_BLOB)
                    line += QString::fromLatin1(s.blob(c).toHex());
                else
                    line += s.isNull(c) ? QStringLiteral("<null>") : s.text(c);
                line += QLatin1Char('|');
            }
            out.push_back(line);
        }
    }
    return out;
}

} // namespace

// A folder's re-key is written as one set of statements; the store it leaves (descriptions,
// history, copies, identities) and what it tells after the commit are those of the re-key written
// key by key.
TEST_F(DescriptionWrites, AFolderReKeyedAsOneSetLeavesWhatKeyByKeyLeaves)
{
    flushCommentMirror(MirrorFlush::RecordAll);
    setDescriptionWriteWatch(nullptr);
    setDescriptionCommittedListener({});
    setRevisionsKept(3);
    const QString base = file("");
    for (const char* name : {"a/x.txt", "a/deep/y.txt", "a/\U0001F600 smile.txt", "a/long.txt", "a/empty.txt",
             "a/gone.txt", "a.txt", "a0/z.txt", "ab", "c/x.txt"})
        makeFile(base + QString::fromUtf8(name));
    for (const char* name : {"a", "a/x.txt", "a/deep/y.txt", "a/\U0001F600 smile.txt", "a/gone.txt", "a.txt",
             "a0/z.txt", "ab", "b/other.txt", "c/x.txt"})
        store(base + QString::fromUtf8(name), QStringLiteral("about ") + QString::fromUtf8(name));
    store("a", "every file named a");
    store(base + "a/empty.txt", "");
    for (int i = 0; i < 5; ++i)
        store(base + "a/long.txt", QStringLiteral("edit %1").arg(i));
    deleteDescriptions(*dbDescriptions, {base + "a/gone.txt"});
    // Moved by the sqlite3 shell from b/back.txt into a: moved back, its latest revision already
    // has its key and text, and nothing is appended.
    store(base + "b/back.txt", "came back");
    dbDescriptions->exec(QStringLiteral(R"(UPDATE Descriptions SET "File Name" = '%1a/back.txt'
        WHERE "File Name" = '%1b/back.txt')")
                             .arg(base)
                             .toUtf8()
                             .constData());
    // b/other.txt is missing: a description that waits below the new place of the folder.
    // Copies that wait or that another program changed, under the folder and beside it.
    dbDescriptions->exec(
        QStringLiteral(R"(INSERT OR REPLACE INTO Copies VALUES ('%1a/x.txt', 0, 'about a/x.txt', 'theirs'),
        ('%1a/deep/y.txt', 1, 'older', NULL), ('%1b/x.txt', 0, 'was here', NULL);
        INSERT OR IGNORE INTO MirrorQueue VALUES ('%1a/x.txt'), ('%1ab'))")
            .arg(base)
            .toUtf8()
            .constData());
    const QString original = DatabasePath;
    CloseStore();

    struct Case {
        const char* name;
        const char* from;
        const char* to;
        RekeyIdentities identities;
        int moved; // -1: refused, a key in the way
    } cases[] = {
        {"a folder, identities carried", "a", "b", RekeyIdentities::Carry, 7},
        {"a folder, identities looked at again", "a/", "b", RekeyIdentities::LookAgain, 7},
        {"a folder out of its parent", "a/deep", "deep", RekeyIdentities::Carry, 1},
        {"one file", "a/x.txt", "x moved.txt", RekeyIdentities::LookAgain, 1},
        {"a key in the way", "a", "c", RekeyIdentities::Carry, -1},
        {"nothing described there", "none", "b", RekeyIdentities::Carry, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString from = base + c.from;
        const QString to = base + c.to;
        std::vector<QString> contents[2];
        std::vector<QString> heard[2];
        QString errors[2];
        for (int way = 0; way < 2; ++way) {
            DatabasePath = QStringLiteral("%1/way%2.mdb").arg(folder()).arg(way);
            QFile::remove(DatabasePath);
            ASSERT_TRUE(QFile::copy(original, DatabasePath));
            OpenStore();
            installCommentMirror();
            setDescriptionCommittedListener([&heard, way](const DescriptionChange& d) {
                heard[way].push_back(
                    QStringLiteral("%1 %2 -> %3: %4 / %5").arg(int(d.kind)).arg(d.oldKey, d.key, d.text, d.oldText));
            });
            // The files move as the user moved them, and back for the other way.
            const bool onDisk = c.moved > 0;
            if (onDisk) {
                ASSERT_TRUE(QDir().rename(from, to));
            }
            try {
                const int moved = way == 0 ? rekeyPathKeyByKey(*dbDescriptions, from, to, c.identities)
                                           : rekeyPath(*dbDescriptions, from, to, c.identities);
                EXPECT_EQ(moved, c.moved);
            } catch (const AppError& e) {
                errors[way] = QStringLiteral("%1 %2").arg(e.number).arg(e.text);
            }
            if (onDisk) {
                ASSERT_TRUE(QDir().rename(to, from));
            }
            setDescriptionWriteWatch(nullptr);
            setDescriptionCommittedListener({});
            contents[way] = storeContents(*dbDescriptions);
            CloseStore();
        }
        EXPECT_EQ(contents[1], contents[0]);
        EXPECT_EQ(heard[1], heard[0]);
        EXPECT_EQ(errors[1], errors[0]);
        EXPECT_EQ(errors[0].isEmpty(), c.moved >= 0) << errors[0].toStdString();
        if (c.moved < 0) {
            EXPECT_TRUE(errors[0].contains(base + "c/x.txt")) << errors[0].toStdString();
        }
        EXPECT_EQ(int(heard[0].size()), std::max(c.moved, 0));
    }
    DatabasePath = original;
    OpenStore();
}

// A delete of many is written a batch of keys at a time, each batch in a few statements; the store
// it leaves (descriptions, history trimmed to what is kept, identities, copies, the mirror's
// queue), what it returns and what it tells after the commit are those of one delete a key.
TEST_F(DescriptionWrites, ManyDeletedInBatchesLeaveWhatOneDeleteAKeyLeaves)
{
    flushCommentMirror(MirrorFlush::RecordAll);
    setDescriptionWriteWatch(nullptr);
    setDescriptionCommittedListener({});
    setRevisionsKept(3);
    const QString base = file("");
    // More than one batch of keys, so that a batch that follows another is held to it too.
    constexpr int Many = 10100;
    {
        Transaction t(*dbDescriptions);
        for (int i = 0; i < Many; ++i)
            addDescription(*dbDescriptions, QStringLiteral("/many/%1.txt").arg(i, 5, 10, QLatin1Char('0')),
                QStringLiteral("text %1").arg(i), "2024-03-01 00:00:00");
        t.commit();
    }
    for (const char* name : {"a.txt", "b.txt", "kept.txt"})
        store(makeFile(base + name), QStringLiteral("about ") + name);
    for (int i = 0; i < 5; ++i)
        store(base + "a.txt", QStringLiteral("edit %1").arg(i));
    store("README", "every README");
    store(base + "waits.txt", QVariant().toString());
    dbDescriptions->exec(QStringLiteral(R"(INSERT OR REPLACE INTO Copies VALUES ('%1b.txt', 0, 'about b.txt', 'theirs');
        INSERT OR IGNORE INTO MirrorQueue VALUES ('%1a.txt'))")
                             .arg(base)
                             .toUtf8()
                             .constData());
    // Keys out of order, one given twice, one in other letter case, a bare name found in other
    // letter case (once: the second names the same description), one that names nothing.
    std::vector<QString> keys = {base + "b.txt", "readme", base + "a.txt", base + "nothing.txt", "README",
        base + "A.txt", base + "waits.txt", base + "b.txt"};
    for (int i = Many - 1; i >= 0; i -= 2)
        keys.push_back(QStringLiteral("/many/%1.txt").arg(i, 5, 10, QLatin1Char('0')));
    for (int i = 0; i < Many; i += 2)
        keys.push_back(QStringLiteral("/many/%1.txt").arg(i, 5, 10, QLatin1Char('0')));
    const QString original = DatabasePath;
    CloseStore();

    std::vector<QString> contents[2];
    std::vector<QString> heard[2];
    std::vector<bool> deleted[2];
    for (int way = 0; way < 2; ++way) {
        DatabasePath = QStringLiteral("%1/way%2.mdb").arg(folder()).arg(way);
        QFile::remove(DatabasePath);
        ASSERT_TRUE(QFile::copy(original, DatabasePath));
        OpenStore();
        installCommentMirror();
        setDescriptionCommittedListener([&heard, way](const DescriptionChange& d) {
            heard[way].push_back(QStringLiteral("%1 %2: %3").arg(int(d.kind)).arg(d.key, d.oldText));
        });
        Database& db = *dbDescriptions;
        if (way == 0) {
            Transaction t(db);
            for (const QString& key : keys) {
                qint64 rowid = 0;
                QString stored;
                {
                    Statement s(db,
                        R"(SELECT rowid, "File Name" FROM Descriptions WHERE )" BW_KEY_OF(
                            "\"File Name\"") " = " BW_KEY_OF("?1"));
                    s.bind(1, key);
                    if (s.step()) {
                        rowid = s.int64(0);
                        stored = s.text(1);
                    }
                }
                deleted[way].push_back(rowid != 0);
                if (rowid != 0)
                    deleteDescription(db, rowid, stored);
            }
            t.commit();
        } else {
            deleted[way] = deleteDescriptions(db, keys);
        }
        flushCommentMirror(MirrorFlush::RecordAll);
        setDescriptionWriteWatch(nullptr);
        setDescriptionCommittedListener({});
        contents[way] = storeContents(db);
        CloseStore();
    }
    EXPECT_EQ(deleted[1], deleted[0]);
    EXPECT_EQ(std::count(deleted[1].begin(), deleted[1].end(), true), Many + 4);
    EXPECT_EQ(heard[1], heard[0]);
    EXPECT_EQ(contents[1].size(), contents[0].size());
    EXPECT_TRUE(contents[1] == contents[0]) << "the store differs from one delete a key's";
    DatabasePath = original;
    OpenStore();
}

namespace {

void runSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        ADD_FAILURE() << error;
    sqlite3_free(error);
    sqlite3_close(db);
}

// A store as the first version made it.
const char* const Version1Store = R"(
PRAGMA application_id = 1114396531;
PRAGMA user_version = 1;
CREATE TABLE Descriptions (
  "File Name"    TEXT NOT NULL COLLATE NOCASE CHECK (length("File Name") BETWEEN 1 AND 4096),
  "Description"  TEXT CHECK (length("Description") <= 65536),
  "Date Created" TEXT
);
CREATE UNIQUE INDEX DescriptionIndex ON Descriptions ("File Name" COLLATE NOCASE);
INSERT INTO Descriptions VALUES ('/home/ann/a.txt', 'plain', '2000-01-17 15:04:05');
INSERT INTO Descriptions VALUES ('README', 'every README', '2000-01-17 00:00:00');
INSERT INTO Descriptions VALUES ('/home/ann/Grüße ✓.txt', 'ünïcode, "quoted"', NULL);
INSERT INTO Descriptions VALUES ('/home/ann/empty', NULL, '2001-02-03 04:05:06');
)";

} // namespace

class StoreVersions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        DatabasePath = composeDatabasePath(m_dir.path());
    }
    void TearDown() override { CloseStore(); }
    QTemporaryDir m_dir;
};

TEST_F(StoreVersions, AVersion1StoreIsUpgradedInPlaceWithEveryRowIntact)
{
    runSql(DatabasePath, Version1Store);
    const std::vector<Row> before = readRows(DatabasePath);
    ASSERT_EQ(before.size(), 4u);
    OpenStore();
    EXPECT_EQ(dbDescriptions->scalar("PRAGMA user_version").toLongLong(), StoreSchemaVersion);
    EXPECT_EQ(dbDescriptions->scalar("SELECT count(*) FROM Identities").toLongLong(), 0);
    EXPECT_EQ(dbDescriptions->scalar("SELECT count(*) FROM Copies").toLongLong(), 0);
    EXPECT_EQ(dbDescriptions->scalar("SELECT count(*) FROM MirrorQueue").toLongLong(), 0);
    // Each description has its first revision, timed by the day it was created, else 0.
    EXPECT_EQ(dbDescriptions
                  ->scalar(R"(SELECT group_concat("File Name" || '=' || "Changed", ';') FROM
        (SELECT "File Name", "Changed" > 0 AS "Changed" FROM Revisions ORDER BY "Record"))")
                  .toString(),
        QString("/home/ann/a.txt=1;README=1;/home/ann/Grüße ✓.txt=0;/home/ann/empty=1"));
    CloseStore();
    EXPECT_EQ(readRows(DatabasePath), before);
    // Opening it again changes nothing more, and it takes writes with identities.
    OpenStore();
    store("/home/ann/new.txt", "after the upgrade");
    CloseStore();
    EXPECT_EQ(readRows(DatabasePath).size(), 5u);
}

// Versions 2 to 5 kept identities by key; they become their records' and leave with them, also when the
// sqlite3 shell deletes the description. A key's row without a description is not taken along.
TEST_F(StoreVersions, AVersion5StoresIdentitiesBelongToTheirRecords)
{
    runSql(DatabasePath, Version1Store);
    OpenStore();
    CloseStore();
    runSql(DatabasePath, R"(
DROP TRIGGER IdentityGoesWithItsDescription;
DROP TABLE Identities;
CREATE TABLE Identities (
  "File Name"   TEXT NOT NULL PRIMARY KEY COLLATE BINARY,
  "Volume"      TEXT,
  "Device"      INTEGER NOT NULL,
  "Mount Point" BLOB NOT NULL,
  "Inode"       INTEGER NOT NULL,
  "Handle"      BLOB,
  "Size"        INTEGER NOT NULL,
  "Modified"    INTEGER NOT NULL,
  "Folder"      INTEGER NOT NULL
) WITHOUT ROWID;
INSERT INTO Identities VALUES ('/home/ann/a.txt', 'u-1', 5, X'2F', 11, X'0102', 3, 7, 0);
INSERT INTO Identities VALUES ('/home/ann/empty', NULL, 5, X'2F', 12, NULL, 0, 8, 1);
INSERT INTO Identities VALUES ('/home/ann/deleted.txt', NULL, 5, X'2F', 13, NULL, 1, 9, 0);
PRAGMA user_version = 5;
)");
    OpenStore();
    EXPECT_EQ(dbDescriptions->scalar("PRAGMA user_version").toLongLong(), StoreSchemaVersion);
    EXPECT_EQ(dbDescriptions
                  ->scalar(R"(SELECT group_concat(d."File Name" || '=' || i."Inode", ';') FROM
        (SELECT * FROM Identities ORDER BY "Record") i JOIN Descriptions d ON d.rowid = i."Record")")
                  .toString(),
        QString("/home/ann/a.txt=11;/home/ann/empty=12"));
    EXPECT_EQ(dbDescriptions->scalar("SELECT count(*) FROM Identities").toLongLong(), 2);
    const std::optional<FileIdentity> a = storedIdentity(*dbDescriptions, "/home/ann/a.txt");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->volume, "u-1");
    EXPECT_EQ(a->handle, QByteArray("\x01\x02"));
    EXPECT_EQ(a->size, 3);
    EXPECT_EQ(a->modifiedNs, 7);
    EXPECT_FALSE(a->folder);
    EXPECT_TRUE(storedIdentity(*dbDescriptions, "/home/ann/empty")->folder);
    runSql(DatabasePath, R"(DELETE FROM Descriptions WHERE "File Name" = '/home/ann/a.txt')");
    EXPECT_EQ(dbDescriptions->scalar("SELECT count(*) FROM Identities").toLongLong(), 1);
}

// Version 4 made the sync tables at a store's first sync, without the columns and tables that
// compaction and unknown roots need.
TEST_F(StoreVersions, AVersion4StoreGetsTheSyncTablesAndKeepsWhatAFirstSyncWrote)
{
    const char* const version4Sync = R"(
CREATE TABLE SyncLogs ("Machine" TEXT NOT NULL PRIMARY KEY, "Offset" INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE SyncKeys ("Key" TEXT NOT NULL PRIMARY KEY, "Changed" INTEGER NOT NULL, "Origin" TEXT NOT NULL,
  "Deleted" INTEGER NOT NULL, "Replaces Changed" INTEGER, "Replaces Origin" TEXT) WITHOUT ROWID;
CREATE TABLE SyncSent ("Machine" TEXT NOT NULL PRIMARY KEY, "Revision" INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE SyncResolved ("Key" TEXT NOT NULL PRIMARY KEY) WITHOUT ROWID;
INSERT INTO SyncLogs VALUES ('0123456789abcdef0123456789abcdef', 1234);
INSERT INTO SyncKeys VALUES ('/home/ann/a.txt', 99, '0123456789abcdef0123456789abcdef', 0, NULL, NULL);
INSERT INTO SyncSent VALUES ('fedcba9876543210fedcba9876543210', 7);
INSERT INTO SyncResolved VALUES ('/home/ann/b.txt');
)";
    struct Case {
        const char* name;
        bool synced;
        const char* logs;
        const char* keys;
    } const cases[] = {
        {"never synced: empty tables", false, "", ""},
        {"synced once: rows kept", true, "0123456789abcdef0123456789abcdef 1234 0 -1", "/home/ann/a.txt 99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(DatabasePath);
        CreateStore();
        OpenStore();
        store("/home/ann/a.txt", "kept");
        CloseStore();
        runSql(DatabasePath, R"(DROP TABLE SyncLogs; DROP TABLE SyncKeys; DROP TABLE SyncSent; DROP TABLE SyncResolved;
            DROP TABLE SyncReaders; DROP TABLE SyncUnmapped; DROP TABLE SyncUnflushed; PRAGMA user_version = 4;)");
        if (c.synced)
            runSql(DatabasePath, version4Sync);
        OpenStore();
        EXPECT_EQ(dbDescriptions->scalar("PRAGMA user_version").toLongLong(), StoreSchemaVersion);
        EXPECT_EQ(dbDescriptions
                      ->scalar(R"(SELECT coalesce(group_concat("Machine" || ' ' || "Offset" || ' ' || "Generation"
                || ' ' || "Reported"), '') FROM SyncLogs)")
                      .toString(),
            QString(c.logs));
        EXPECT_EQ(
            dbDescriptions->scalar(R"(SELECT coalesce(group_concat("Key" || ' ' || "Changed"), '') FROM SyncKeys)")
                .toString(),
            QString(c.keys));
        EXPECT_EQ(dbDescriptions->scalar("SELECT count(*) FROM SyncSent").toLongLong(), c.synced ? 1 : 0);
        EXPECT_EQ(dbDescriptions->scalar("SELECT count(*) FROM SyncResolved").toLongLong(), c.synced ? 1 : 0);
        EXPECT_EQ(dbDescriptions->scalar("SELECT count(*) FROM SyncReaders").toLongLong(), 0);
        EXPECT_EQ(dbDescriptions->scalar("SELECT count(*) FROM SyncUnmapped").toLongLong(), 0);
        EXPECT_EQ(dbDescriptions->scalar("SELECT count(*) FROM SyncUnflushed").toLongLong(), 0);
        EXPECT_EQ(dbDescriptions->scalar(R"(SELECT "Description" FROM Descriptions)").toString(), QString("kept"));
        CloseStore();
    }
}

TEST_F(StoreVersions, ANewerStoreIsRefusedAndLeftAsItWas)
{
    runSql(DatabasePath, Version1Store);
    runSql(DatabasePath, QByteArray("PRAGMA user_version = " + QByteArray::number(StoreSchemaVersion + 1)).constData());
    const QByteArray before = fileBytes(DatabasePath);
    try {
        OpenStore();
        ADD_FAILURE() << "a newer store was opened";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number, SQLITE_NOTADB);
        EXPECT_TRUE(e.text.contains("the store was made by a newer version of Blurbwise")) << e.text.toStdString();
    }
    EXPECT_EQ(fileBytes(DatabasePath), before);
}
