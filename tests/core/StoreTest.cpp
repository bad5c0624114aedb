#include "store/Store.h"
#include "AppError.h"
#include "flows/CompactStore.h"
#include "platform/HardLinks.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/KeyRule.h"
#include "store/PatternQuery.h"
#include "store/TableCursor.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace bw;
using namespace bw::test;

namespace {

QStringList sqlColumn(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    QStringList out;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    } else {
        ADD_FAILURE() << sqlite3_errmsg(db);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

void addRecord(const QString& key, const QString& text)
{
    TableCursor& rs = *rsDescriptions;
    rs.addNew();
    rs.setField("File Name", key);
    rs.setField("Description", text);
    rs.setField("Date Created", "2024-03-01 00:00:00");
    rs.update();
}

} // namespace

class Store : public StoreFixture { };

TEST_F(Store, SchemaAsCreated)
{
    CloseStore();
    EXPECT_EQ(sqlColumn(DatabasePath, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
        (QStringList{"Copies", "Descriptions", "Identities", "MirrorQueue", "Origins", "Revisions", "StickRoot",
            "SyncKeys", "SyncLogs", "SyncReaders", "SyncResolved", "SyncSent", "SyncUnflushed", "SyncUnmapped"}));
    EXPECT_EQ(sqlColumn(DatabasePath, "SELECT name FROM pragma_table_info('Descriptions') ORDER BY cid"),
        (QStringList{"File Name", "Description", "Date Created"}));
    EXPECT_EQ(sqlColumn(DatabasePath, "SELECT name || ':' || \"unique\" FROM pragma_index_list('Descriptions')"),
        QStringList{"DescriptionIndex:1"});
    // One key column, compared by the key rule: exactly for full paths, case-blind for the rest.
    EXPECT_EQ(sqlColumn(DatabasePath, "SELECT count(*) FROM pragma_index_info('DescriptionIndex')"), QStringList{"1"});
    EXPECT_EQ(sqlColumn(DatabasePath, "SELECT sql FROM sqlite_master WHERE name = 'DescriptionIndex'"),
        QStringList{QStringLiteral("CREATE UNIQUE INDEX DescriptionIndex ON Descriptions ") + KeyOfFileName});
    EXPECT_EQ(sqlColumn(DatabasePath, "PRAGMA journal_mode"), QStringList{"delete"});
    EXPECT_EQ(sqlColumn(DatabasePath, "PRAGMA user_version"), QStringList{"8"});
    EXPECT_EQ(sqlColumn(DatabasePath, "SELECT name FROM sqlite_master WHERE type = 'trigger'"),
        QStringList{"IdentityGoesWithItsDescription"});
    EXPECT_EQ(sqlColumn(DatabasePath, "SELECT count(*) FROM Descriptions"), QStringList{"0"});
    // Only the store itself: nothing left over from building it.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"Blurbase.mdb"});
}

// A store that another copy of the program made while this one was building its own is kept and
// opened: 29 of 30 blurb writers starting at once used to end with "File exists".
TEST_F(Store, CreateNeverReplacesAnExistingFileAndLeavesItToBeOpened)
{
    addRecord("/home/ann/a.txt", "kept");
    CloseStore();
    const QByteArray before = fileBytes(DatabasePath);
    CreateStore();
    EXPECT_EQ(fileBytes(DatabasePath), before);
    // The machine id that the first write made stays beside it.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), (QStringList{"Blurbase.machine-id", "Blurbase.mdb"}));
    OpenStore();
    EXPECT_EQ(rows().size(), 1u);
}

namespace {

// A file system without hard links, as FAT and exFAT are.
class RefusingHardLinks final : public HardLinks {
public:
    RefusingHardLinks() { HardLinks::install(this); }
    ~RefusingHardLinks() override { HardLinks::reset(); }
    int link(const QByteArray&, const QByteArray&) override
    {
        ++m_calls;
        return EPERM;
    }
    int m_calls = 0;
};

} // namespace

// A new store on a FAT stick ended with "Operation not permitted": it was published with a hard
// link only. Where the file system refuses one, it is renamed into place, still never over a file.
TEST_F(Store, CreateWhereHardLinksAreRefused)
{
    CloseStore();
    struct Case {
        const char* name;
        bool storeThere;
    };
    for (const Case& c : {Case{"no store yet", false}, Case{"a store appeared meanwhile", true}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(DatabasePath);
        QByteArray before;
        if (c.storeThere) {
            CreateStore();
            OpenStore();
            addRecord("/stick/a.txt", "already here");
            CloseStore();
            before = fileBytes(DatabasePath);
        }
        RefusingHardLinks refusing;
        CreateStore();
        EXPECT_GE(refusing.m_calls, 1);
        // Beside the store only the machine id that a write made.
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files),
            (c.storeThere ? QStringList{"Blurbase.machine-id", "Blurbase.mdb"} : QStringList{"Blurbase.mdb"}));
        if (c.storeThere) {
            EXPECT_EQ(fileBytes(DatabasePath), before);
        }
        OpenStore();
        EXPECT_EQ(rows().size(), c.storeThere ? 1u : 0u);
        CloseStore();
    }
}

// A dangling symbolic link at the store's path said only "File exists".
TEST_F(Store, ADanglingLinkAtTheStorePathIsNamedAsALink)
{
    CloseStore();
    QFile::remove(DatabasePath);
    const QString target = folder() + "/gone/Blurbase.mdb";
    ASSERT_TRUE(QFile::link(target, DatabasePath));
    try {
        CreateStore();
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.text.contains("symbolic link")) << e.text.toStdString();
        EXPECT_TRUE(e.text.contains(target)) << e.text.toStdString();
        EXPECT_FALSE(e.text.contains("File exists")) << e.text.toStdString();
    }
    EXPECT_EQ(QFileInfo(DatabasePath).symLinkTarget(), target);
    EXPECT_FALSE(QFileInfo::exists(target));
}

// A named pipe as the store, which the user may only read, hung blurb ls for ever in SQLite's
// open and read. Only a regular file is opened. The open runs in a child with an alarm, so that a
// hang fails the test instead of stopping it.
TEST_F(Store, ANamedPipeAsTheStoreIsRefusedWithoutWaiting)
{
    CloseStore();
    QFile::remove(DatabasePath);
    ASSERT_EQ(::mkfifo(QFile::encodeName(DatabasePath).constData(), 0444), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20);
        try {
            OpenStore();
        } catch (const AppError& e) {
            ::_exit(e.text.contains("named pipe") && e.text.contains(DatabasePath) ? 0 : 2);
        }
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the open did not return (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: another error, 3: no error";
}

// A crash left Blurbase.mdb-journal behind, and the user deleted Blurbase.mdb to start over. The
// new store took the old journal for its own hot journal and had the old store's pages rolled into
// it: a damaged store from its first start. The journal is now kept under a name of its own.
TEST_F(Store, JournalOfAStoreThatIsGoneIsSetAsideNotApplied)
{
    for (int i = 0; i < 300; ++i)
        addRecord(QString("/old/%1").arg(i), QString(200, 'o'));
    CloseStore();
    // A writer that dies in the middle of a transaction, with its changes spilled into the file.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(DatabasePath.toUtf8().constData(), &db);
        sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN; UPDATE Descriptions SET Description = hex(randomblob(300));",
            nullptr, nullptr, nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const QString journal = DatabasePath + "-journal";
    const QByteArray journalBytes = fileBytes(journal);
    ASSERT_GT(journalBytes.size(), 512);

    ASSERT_TRUE(QFile::remove(DatabasePath));
    CreateStore();
    OpenStore();
    EXPECT_EQ(rsDescriptions->recordCount(), 0);
    EXPECT_EQ(dbDescriptions->scalar("PRAGMA integrity_check").toString(), "ok");
    addRecord("/new/a.txt", "new");
    EXPECT_EQ(rows(), (std::vector<Row>{{"/new/a.txt", "new", "2024-03-01 00:00:00"}}));

    const QStringList aside = QDir(folder()).entryList({"Blurbase.mdb-journal.orphaned-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(fileBytes(folder() + "/" + aside[0]), journalBytes);
    EXPECT_FALSE(QFileInfo::exists(journal));

    // Beside a store, a journal is that store's own, and it is left to SQLite.
    CloseStore();
    EXPECT_EQ(setAsideOrphanedJournal(DatabasePath), std::nullopt);
    QFile::copy(folder() + "/" + aside[0], journal);
    EXPECT_EQ(setAsideOrphanedJournal(DatabasePath), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(journal));
    QFile::remove(journal);
    OpenStore();
}

// Two files whose names differ only in letter case are two files on Linux, and shared one
// description: "blurb set d/a.txt" overwrote d/A.txt's, and "blurb rm d/a.txt" deleted it. Full
// paths now compare exactly; every other key (a name-wide one, a key written on Windows) still
// compares without regard to case.
TEST_F(Store, KeysFollowTheKeyRule)
{
    struct Case {
        const char* name;
        QString stored;
        QString other; // the same key in other letter case
        bool sameKey;
    } cases[] = {
        {"a full path is exact", "/home/ann/Report.txt", "/home/ann/REPORT.txt", false},
        {"a folder of a full path is exact", "/home/ann/Docs/a", "/home/ann/docs/a", false},
        {"a name-wide key is case-blind", "Report.txt", "REPORT.TXT", true},
        {"a Windows path is case-blind", "C:\\Docs\\Report.txt", "c:\\DOCS\\report.TXT", true},
        {"a share path is case-blind", "\\\\Server\\Share\\a", "\\\\SERVER\\share\\A", true},
    };
    TableCursor& rs = *rsDescriptions;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbDescriptions->exec("DELETE FROM Descriptions");
        addRecord(c.stored, "original");
        rs.seek(c.other);
        EXPECT_EQ(rs.noMatch(), !c.sameKey);
        EXPECT_EQ(sameKey(c.stored, c.other), c.sameKey);
        try {
            addRecord(c.other, "other");
            EXPECT_FALSE(c.sameKey) << "a key differing only in case was stored";
        } catch (const AppError& e) {
            EXPECT_TRUE(c.sameKey) << e.text.toStdString();
            EXPECT_EQ(e.number, 3022);
            EXPECT_TRUE(e.text.contains(c.other)) << e.text.toStdString();
            rs.cancelUpdate();
        }
        std::vector<Row> expected{{c.stored, "original", "2024-03-01 00:00:00"}};
        if (!c.sameKey)
            expected.push_back({c.other, "other", "2024-03-01 00:00:00"});
        std::vector<Row> stored = rows();
        std::sort(stored.begin(), stored.end(), [](const Row& a, const Row& b) { return a.key > b.key; });
        std::sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) { return a.key > b.key; });
        EXPECT_EQ(stored, expected);
        // Each of the two is found as itself.
        rs.seek(c.stored);
        ASSERT_FALSE(rs.noMatch());
        EXPECT_EQ(rs.text("Description"), "original");
    }
}

TEST_F(Store, RekeyOntoAnotherKeyIsRefusedAndChangesNothing)
{
    addRecord("a.txt", "name-wide");
    addRecord("/docs/a.txt", "path");
    const auto before = rows();
    TableCursor& rs = *rsDescriptions;
    rs.seek("/docs/a.txt");
    rs.edit();
    rs.setField("File Name", "A.TXT");
    rs.setField("Description", "changed");
    try {
        rs.update();
        ADD_FAILURE() << "duplicate key stored";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number, 3022);
    }
    rs.cancelUpdate();
    EXPECT_EQ(rows(), before);
}

// Inside a batch (an import's transaction) an update is one statement with no savepoint of its
// own: a refused one must still leave the batch and the records before it as they were.
TEST_F(Store, RefusedUpdateInsideATransactionUndoesOnlyItself)
{
    addRecord("/docs/a.txt", "first");
    {
        Transaction batch(*dbDescriptions);
        addRecord("/docs/b.txt", "in the batch");
        EXPECT_THROW(addRecord("/docs/a.txt", "duplicate"), AppError);
        rsDescriptions->cancelUpdate();
        TableCursor& rs = *rsDescriptions;
        rs.seek("/docs/a.txt");
        rs.edit();
        rs.setField("File Name", "/docs/b.txt");
        EXPECT_THROW(rs.update(), AppError);
        rs.cancelUpdate();
        EXPECT_TRUE(dbDescriptions->inTransaction());
        addRecord("/docs/c.txt", "after the refusals");
        batch.commit();
    }
    EXPECT_EQ(rows(),
        (std::vector<Row>{{"/docs/a.txt", "first", "2024-03-01 00:00:00"},
            {"/docs/b.txt", "in the batch", "2024-03-01 00:00:00"},
            {"/docs/c.txt", "after the refusals", "2024-03-01 00:00:00"}}));
}

TEST_F(Store, MergeAddsANewKeyAndUpdatesAKnownOneKeepingItsCase)
{
    addRecord("/docs/Report.txt", "old");
    addRecord("Report.txt", "old");
    TableCursor& rs = *rsDescriptions;
    struct Case {
        const char* key;
        const char* description;
        const char* storedKey; // the key of the current record afterwards
    } cases[] = {
        {"/docs/new.txt", "added", "/docs/new.txt"},
        {"REPORT.txt", "replaced", "Report.txt"},
        {"/docs/Report.txt", "replaced here", "/docs/Report.txt"},
        {"/docs/new.txt", "replaced again", "/docs/new.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        rs.merge(c.key, QString(c.description), QString("2025-01-02 03:04:05"));
        EXPECT_FALSE(rs.noMatch());
        EXPECT_EQ(rs.text("File Name"), c.storedKey);
        EXPECT_EQ(rs.text("Description"), c.description);
    }
    EXPECT_EQ(rows(),
        (std::vector<Row>{{"/docs/Report.txt", "replaced here", "2025-01-02 03:04:05"},
            {"/docs/new.txt", "replaced again", "2025-01-02 03:04:05"},
            {"Report.txt", "replaced", "2025-01-02 03:04:05"}}));

    const auto before = rows();
    try {
        rs.merge("/docs/Report.txt", QString(65537, 'x'), QString("2025-01-02 03:04:05"));
        ADD_FAILURE() << "an over-long description was stored";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number, SQLITE_CONSTRAINT_CHECK);
        EXPECT_TRUE(e.text.contains("/docs/Report.txt")) << e.text.toStdString();
    }
    EXPECT_EQ(rows(), before);
}

TEST_F(Store, MissAfterHitLeavesNoMatch)
{
    addRecord("/a", "x");
    TableCursor& rs = *rsDescriptions;
    rs.seek("/a");
    EXPECT_FALSE(rs.noMatch());
    rs.seek("/b");
    EXPECT_TRUE(rs.noMatch());
    EXPECT_THROW(rs.field("Description"), AppError);
    EXPECT_THROW(rs.edit(), AppError);
}

TEST_F(Store, RecordOperations)
{
    TableCursor& rs = *rsDescriptions;
    EXPECT_EQ(rs.recordCount(), 0);
    addRecord("/a", "one");
    addRecord("/b", "two");
    EXPECT_EQ(rs.recordCount(), 2);

    rs.seek("/a");
    rs.edit();
    rs.setField("Description", "uno");
    rs.update();
    EXPECT_EQ(rs.text("Description"), "uno");

    rs.seek("/b");
    rs.deleteRecord();
    EXPECT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rows(), (std::vector<Row>{{"/a", "uno", "2024-03-01 00:00:00"}}));

    // A missing value is error 94 when read as text.
    insert({"/null", QVariant(), QVariant()});
    rs.seek("/null");
    try {
        rs.text("Description");
        ADD_FAILURE() << "null read as text";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number, 94);
    }
    EXPECT_THROW(rs.field("No Such Field"), AppError);
}

TEST_F(Store, EditOfRecordDeletedMeanwhileIsAnError)
{
    addRecord("/a", "one");
    TableCursor& rs = *rsDescriptions;
    rs.seek("/a");
    {
        Database other(DatabasePath, Database::Mode::OpenExisting);
        other.exec("DELETE FROM Descriptions");
    }
    rs.edit();
    rs.setField("Description", "lost?");
    try {
        rs.update();
        ADD_FAILURE() << "an edit of a deleted record reported success";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number, 3167);
    }
    EXPECT_TRUE(rows().empty());

    // Gone before the seek: the change names the key instead of a bare "no current description".
    rs.seek("/a");
    try {
        rs.edit();
        ADD_FAILURE() << "an edit without a record was started";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number, 3021);
        EXPECT_EQ(e.text,
            "There is no description of \"/a\" in the store any more: it was deleted, or given another file name, "
            "elsewhere (in another window or copy of Blurbwise).");
    }
}

TEST_F(Store, TextWidthsAreEnforced)
{
    const QString longPath = "/" + QString(5000, 'p');
    const QString longText = QString(65537, 'x');
    for (const auto& [key, text] : {std::pair{longPath, QString("x")}, std::pair{QString("/ok"), longText}}) {
        try {
            addRecord(key, text);
            ADD_FAILURE() << "an over-long text was stored";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number, SQLITE_CONSTRAINT_CHECK);
            EXPECT_TRUE(e.text.contains("65,536")) << e.text.toStdString();
        }
        rsDescriptions->cancelUpdate();
    }
    addRecord("/" + QString(4095, 'p'), QString(65536, 'x'));
    EXPECT_EQ(rows().size(), 1u);
}

// SQLite's length() stops at the first NUL, so a text with a NUL early on passed the width checks
// with megabytes behind it. Every way in (add, re-key, edit, an import's merge) refuses it.
TEST_F(Store, NulInAFileNameOrDescriptionIsRefusedWhereverItEnters)
{
    addRecord("/d/a.txt", "kept");
    const QString nul(QChar(0));
    const QString huge = "x" + nul + QString(100000, 'y');
    struct Case {
        const char* name;
        std::function<void(TableCursor&)> store;
        const char* field;
    } cases[] = {
        {"new description's file name", [&](TableCursor&) { addRecord("/d/b" + nul + ".txt", "b"); }, "file name"},
        {"new description's text", [&](TableCursor&) { addRecord("/d/b.txt", huge); }, "description"},
        {"re-key",
            [&](TableCursor& rs) {
                rs.seek("/d/a.txt");
                rs.edit();
                rs.setField("File Name", "/d/a" + nul + QString(5000, 'z'));
                rs.update();
            },
            "file name"},
        {"modify",
            [&](TableCursor& rs) {
                rs.seek("/d/a.txt");
                rs.edit();
                rs.setField("Description", huge);
                rs.update();
            },
            "description"},
        {"import of a new key", [&](TableCursor& rs) { rs.merge("/d/c" + nul, "c", "2024-03-01 00:00:00"); },
            "file name"},
        {"import over a known key", [&](TableCursor& rs) { rs.merge("/d/a.txt", huge, "2024-03-01 00:00:00"); },
            "description"},
        {"a renamed folder's new path", [&](TableCursor&) { rekeyPath(*dbDescriptions, "/d", "/e" + nul); },
            "file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableCursor& rs = *rsDescriptions;
        try {
            c.store(rs);
            ADD_FAILURE() << "a text with a NUL was stored";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number, SQLITE_CONSTRAINT_CHECK);
            EXPECT_TRUE(e.text.contains(QString("its %1 holds a NUL character").arg(c.field))) << e.text.toStdString();
            EXPECT_FALSE(e.text.contains(nul)) << "the box shows the NUL as \\0";
        }
        rs.cancelUpdate();
        EXPECT_EQ(rows(), (std::vector<Row>{{"/d/a.txt", "kept", "2024-03-01 00:00:00"}}));
    }
}

TEST_F(Store, PatternQueryBindsTheTypedText)
{
    addRecord("/a", "it's a \"test\"");
    addRecord("/b", "Robert'); DROP TABLE Descriptions;--");
    insert({"/c", QVariant(), QVariant()});
    addRecord("/d", "");
    insert({"/e", QByteArray("not UTF-8 \xff"), QVariant()});
    auto keys = [](const QString& pattern) {
        QStringList out;
        PatternQuery q(*dbDescriptions, pattern);
        while (q.next())
            out << q.row().text(0);
        out.sort();
        return out;
    };
    // Every text, an empty one and one that is not UTF-8 too; a missing description matches nothing.
    for (const char* stars : {"*", "**", "***"})
        EXPECT_EQ(keys(stars), (QStringList{"/a", "/b", "/d", "/e"})) << stars;
    EXPECT_EQ(keys("*?*"), (QStringList{"/a", "/b", "/e"}));
    EXPECT_EQ(keys("*'*"), (QStringList{"/a", "/b"}));
    EXPECT_EQ(keys("*\"test\"*"), QStringList{"/a"});
    EXPECT_EQ(keys("*DROP TABLE*"), QStringList{"/b"});
    EXPECT_EQ(rsDescriptions->recordCount(), 5);
    try {
        keys("*[z-a]*");
        ADD_FAILURE() << "broken pattern accepted";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.text.contains("Invalid pattern")) << e.text.toStdString();
    }
}

TEST_F(Store, DamagedOrForeignFilesAreRefusedAndLeftUntouched)
{
    CloseStore();
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    } cases[] = {
        {"garbage",
            [](const QString& p) {
                QFile f(p);
                f.open(QIODevice::WriteOnly);
                f.write(QByteArray(8192, '\x5a'));
            }},
        {"foreign SQLite file",
            [](const QString& p) {
                Database db(p, Database::Mode::CreateNew);
                db.exec("CREATE TABLE Other (x); INSERT INTO Other VALUES (1)");
            }},
        {"empty file", [](const QString& p) { QFile(p).open(QIODevice::WriteOnly); }},
        {"truncated store",
            [](const QString& p) {
                QByteArray good = fileBytes(DatabasePath);
                QFile f(p);
                f.open(QIODevice::WriteOnly);
                f.write(good.left(100));
            }},
    };
    const QString good = DatabasePath;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = composeDatabasePath(dir.path());
        c.make(path);
        const QByteArray before = fileBytes(path);
        DatabasePath = path;
        try {
            OpenStore();
            ADD_FAILURE() << c.name << " opened";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.text.contains(path)) << c.name << ": " << e.text.toStdString();
        }
        EXPECT_EQ(dbDescriptions, nullptr);
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Blurbase.mdb"});
        DatabasePath = good;
    }
    OpenStore();
}

TEST_F(Store, CompactionKeepsEveryRecord)
{
    for (int i = 0; i < 500; ++i)
        addRecord(QString("/docs/file%1.txt").arg(i), QString("description number %1").arg(i));
    for (int i = 0; i < 500; i += 2) {
        rsDescriptions->seek(QString("/docs/file%1.txt").arg(i));
        rsDescriptions->deleteRecord();
    }
    const auto before = rows();
    // Histories and identities name a record by its rowid: compaction must leave every rowid with
    // its key, gaps included, and every revision with its record.
    auto recordsAndRevisions = [] {
        QStringList out;
        Statement s(*dbDescriptions, R"(SELECT d.rowid, d."File Name", count(r."Record") FROM Descriptions d
            LEFT JOIN Revisions r ON r."Record" = d.rowid AND r."File Name" = d."File Name"
            GROUP BY d.rowid ORDER BY d.rowid)");
        while (s.step())
            out << QString("%1 %2 %3").arg(s.int64(0)).arg(s.text(1)).arg(s.int64(2));
        return out;
    };
    const QStringList recordsBefore = recordsAndRevisions();
    ASSERT_EQ(recordsBefore.size(), 250);
    ASSERT_TRUE(recordsBefore.front().startsWith("2 /docs/file1.txt 1")) << recordsBefore.front().toStdString();
    const qint64 sizeBefore = QFileInfo(DatabasePath).size();
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    CompactStore();
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text, "Description database compacted successfully!");
    EXPECT_EQ(prompter.calls()[0].flags, 0x40);
    EXPECT_EQ(prompter.calls()[0].title, "Compact Successful!");
    ASSERT_NE(rsDescriptions, nullptr);
    EXPECT_EQ(rsDescriptions->recordCount(), 250);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(recordsAndRevisions(), recordsBefore);
    EXPECT_LT(QFileInfo(DatabasePath).size(), sizeBefore);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), (QStringList{"Blurbase.machine-id", "Blurbase.mdb"}));
}

TEST_F(Store, CompactionOfADamagedStoreReportsAndEnds)
{
    CloseStore();
    {
        QFile f(DatabasePath);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QByteArray(4096, 'z'));
    }
    const QByteArray before = fileBytes(DatabasePath);
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok).answer(Prompter::Ok);
    try {
        CompactStore();
        ADD_FAILURE() << "the program went on without a store";
    } catch (const ProgramEnded& e) {
        EXPECT_EQ(e.status, 1);
    }
    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_EQ(prompter.calls()[0].title, "Error!");
    EXPECT_EQ(prompter.calls()[1].title, "Error!");
    EXPECT_EQ(fileBytes(DatabasePath), before);
}

TEST_F(Store, TwoProcessesWriteAtOnceAndBothSurvive)
{
    CloseStore();
    constexpr int PerProcess = 200;
    auto writeMany = [](const QString& prefix) {
        OpenStore();
        for (int i = 0; i < PerProcess; ++i)
            addRecord(QString("/%1/%2").arg(prefix).arg(i), "x");
        CloseStore();
    };
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            writeMany("child");
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    writeMany("parent");
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(rows().size(), size_t(2 * PerProcess));
    OpenStore();
}

// A new store used to go beside the program whenever its folder could be written: into build/bin,
// gone with rm -rf build, and under sudo into /usr/bin. It belongs in the per-user data folder.
TEST(StoreFolder, PerUserUnlessAStoreLiesBesideTheProgram)
{
    struct SavedEnvironment {
        const char* names[3] = {"BLURBWISE_HOME", "XDG_DATA_HOME", "HOME"};
        QByteArray values[3];
        bool set[3];
        SavedEnvironment()
        {
            for (int i = 0; i < 3; ++i) {
                set[i] = qEnvironmentVariableIsSet(names[i]);
                values[i] = qgetenv(names[i]);
            }
        }
        ~SavedEnvironment()
        {
            for (int i = 0; i < 3; ++i)
                set[i] ? qputenv(names[i], values[i]) : qunsetenv(names[i]);
        }
    } saved;

    enum class Beside { Nothing, Store, FolderOfThatName, JournalOnly };
    // XDG_DATA_HOME: the test's data folder, unset, or a relative path (which the rules ignore).
    enum class Xdg { Data, Unset, Relative };
    struct Case {
        const char* name;
        Beside beside;
        Xdg xdgDataHome;
        const char* blurbwiseHome; // relative to the test's folder; null: unset
        const char* expected; // relative to the test's folder
    } cases[] = {
        {"a new store goes to the data folder, not the writable program folder", Beside::Nothing, Xdg::Data, nullptr,
            "data/blurbwise"},
        {"without XDG_DATA_HOME the data folder is ~/.local/share", Beside::Nothing, Xdg::Unset, nullptr,
            "home/.local/share/blurbwise"},
        // It put the store in the folder that the program was started from.
        {"a relative XDG_DATA_HOME is ignored", Beside::Nothing, Xdg::Relative, nullptr, "home/.local/share/blurbwise"},
        {"a store beside the program stays in use", Beside::Store, Xdg::Data, nullptr, "bin"},
        {"a folder named like the store is no store", Beside::FolderOfThatName, Xdg::Data, nullptr, "data/blurbwise"},
        {"a journal alone is no store", Beside::JournalOnly, Xdg::Data, nullptr, "data/blurbwise"},
        {"BLURBWISE_HOME wins over a store beside the program", Beside::Store, Xdg::Data, "portable/notes",
            "portable/notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString program = dir.path() + "/bin";
        QDir().mkpath(program);
        const QString store = composeDatabasePath(program);
        switch (c.beside) {
        case Beside::Nothing:
            break;
        case Beside::Store:
            QFile(store).open(QIODevice::WriteOnly);
            break;
        case Beside::FolderOfThatName:
            QDir().mkpath(store);
            break;
        case Beside::JournalOnly:
            QFile(store + "-journal").open(QIODevice::WriteOnly);
            break;
        }
        qputenv("HOME", QFile::encodeName(dir.path() + "/home"));
        switch (c.xdgDataHome) {
        case Xdg::Data:
            qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + "/data"));
            break;
        case Xdg::Unset:
            qunsetenv("XDG_DATA_HOME");
            break;
        case Xdg::Relative:
            qputenv("XDG_DATA_HOME", "data");
            break;
        }
        c.blurbwiseHome ? qputenv("BLURBWISE_HOME", QFile::encodeName(dir.path() + "/" + c.blurbwiseHome))
                        : qunsetenv("BLURBWISE_HOME");

        const QString expected = dir.path() + "/" + c.expected;
        EXPECT_EQ(storeFolder(program).toStdString(), expected.toStdString());
        EXPECT_TRUE(QFileInfo(expected).isDir()) << "the folder is created";
        if (c.beside == Beside::Nothing) {
            EXPECT_EQ(QDir(program).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        }
    }
}
