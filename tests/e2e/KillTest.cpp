// kill -9 with the store half written: whatever the moment, the next start finds a sound store
// with every record that was committed before the kill.
#include "Harness.h"

#include "exchange/CsvWriter.h"
#include "platform/Prompter.h"
#include "store/StoredDate.h"
#include "text/DateText.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <iostream>
#include <map>

#include <gtest/gtest.h>

using namespace bw;
using namespace bw::test;

namespace {

// After the kill: the journal is still there (the write was cut off in the middle), the store
// passes the full check, holds exactly `expected`, and the program opens it and shows a record.
void expectSoundAfterKill(const QString& folder, const QString& store, const std::vector<Row>& expected)
{
    EXPECT_TRUE(QFile::exists(store + "-journal")) << "the kill did not land inside a write";
    EXPECT_EQ(integrityCheck(store), "ok");
    EXPECT_EQ(readRows(store), expected);
    const Row& some = expected[expected.size() / 2];
    const DriverRun reopened = runDriver(folder, {some.key}, {QStringLiteral("answer %1").arg(Prompter::No)});
    EXPECT_EQ(reopened.exitCode, 0) << reopened.output.toStdString();
    ASSERT_EQ(reopened.boxes.size(), 1) << reopened.boxes.join('\n').toStdString();
    EXPECT_EQ(reopened.boxes[0],
        "msgBox\t" + some.key.section('/', -1) + "\t" + some.description.toString()
            + "\\r\\rDo you want to modify this description?");
}

} // namespace

TEST(KillDuringWrite, DescribeLeavesEveryCommittedRecord)
{
    const QString existing = "/data/file 000500";
    struct Case {
        const char* what;
        QStringList arguments;
        QStringList script;
        int freezeAt; // writes into the store file before the kill
    } cases[] = {
        {"a new description", {"/data/new file.txt"}, createScript("typed just before the kill"), 1},
        {"a new description, later in the write", {"/data/new file.txt"}, createScript("typed just before the kill"),
            2},
        {"a changed description", {existing},
            {QStringLiteral("answer %1").arg(Prompter::Yes), "type the change that was cut off",
                QStringLiteral("answer %1").arg(Prompter::No)},
            1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::vector<Row> rows = numberedRows(2000);
        const QString store = makeStore(dir.path(), rows);
        Driver writer(dir.path(), c.arguments, c.script);
        writer.freezeAtStoreWrite(c.freezeAt);
        writer.start();
        ASSERT_TRUE(writer.killWhenFrozen()) << writer.finish().output.toStdString();
        expectSoundAfterKill(dir.path(), store, rows);
    }
}

TEST(KillDuringWrite, CompactionLeavesEveryCommittedRecord)
{
    QTemporaryDir dir;
    std::vector<Row> rows = numberedRows(20000);
    const QString store = makeStore(dir.path(), rows);
    // Free pages all through the file, so that compaction moves most of it.
    execOnStore(store, R"(DELETE FROM Descriptions WHERE CAST(substr("File Name", 12) AS INTEGER) % 3 = 0)");
    std::erase_if(rows, [](const Row& r) { return r.key.mid(11).toInt() % 3 == 0; });
    for (int freezeAt : {3, 40}) {
        SCOPED_TRACE(freezeAt);
        Driver compaction(dir.path(), {"--compact"}, {});
        compaction.freezeAtStoreWrite(freezeAt);
        compaction.start();
        ASSERT_TRUE(compaction.killWhenFrozen()) << compaction.finish().output.toStdString();
        expectSoundAfterKill(dir.path(), store, rows);
    }
    // And the compaction that is not interrupted still works on the recovered store.
    const DriverRun compacted = runDriver(dir.path(), {"--compact"}, {QStringLiteral("answer %1").arg(Prompter::Ok)});
    EXPECT_EQ(compacted.exitCode, 0);
    EXPECT_EQ(
        compacted.boxes, QStringList{"msgBox\tCompact Successful!\tDescription database compacted successfully!"});
    EXPECT_EQ(readRows(store), rows);
}

TEST(KillDuringWrite, ImportOf100000RecordsLeavesEveryCommittedBatch)
{
    QTemporaryDir dir;
    const std::vector<Row> before = numberedRows(5000);
    const QString store = makeStore(dir.path(), before);

    // The first thousand records change stored descriptions (their keys in other letters); the
    // rest are new.
    constexpr int Records = 100000;
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    std::vector<CsvRecord> file;
    std::vector<Row> imported;
    file.reserve(Records);
    imported.reserve(Records);
    for (int i = 0; i < Records; ++i) {
        const QDateTime date(QDate(2023, 1 + i % 12, 1 + i % 28), QTime(i % 24, i % 60, i % 60));
        const QString key = i < 1000 ? before[size_t(i)].key.toUpper()
                                     : QStringLiteral("/import/file %1").arg(i, 6, 10, QLatin1Char('0'));
        const QString text = QStringLiteral("imported notes %1, with \"quotes\", commas,\nand a line break").arg(i);
        file.push_back({key, text, generalDateText(date, us)});
        imported.push_back({i < 1000 ? before[size_t(i)].key : key, text, toStoredDate(date)});
    }
    const QString csv = dir.filePath("import.csv");
    writeCsvFile(csv, file);

    Driver import(dir.path(), {"--import", csv}, {});
    import.freezeAtStoreWrite(200);
    import.start();
    ASSERT_TRUE(import.killWhenFrozen()) << import.finish().output.toStdString();

    // Exactly the batches reported before the kill are in the store, merged as the import merges.
    qsizetype committed = 0;
    for (const QByteArray& line : import.printed().split('\n'))
        if (line.startsWith("committed "))
            committed = line.mid(10).toLongLong();
    std::map<QString, Row> merged;
    for (const Row& r : before)
        merged[r.key] = r;
    for (qsizetype i = 0; i < committed; ++i)
        merged[imported[size_t(i)].key] = imported[size_t(i)];
    std::vector<Row> expected;
    for (auto& [key, row] : merged)
        expected.push_back(row);
    std::sort(
        expected.begin(), expected.end(), [](const Row& a, const Row& b) { return a.key.toUtf8() < b.key.toUtf8(); });
    std::cout << "killed after " << committed << " of " << Records << " records were committed" << std::endl;
    expectSoundAfterKill(dir.path(), store, expected);
}

TEST(KillDuringWrite, ARelinkOfAFolderLeavesTheStoreBeforeOrAfter)
{
    QTemporaryDir dir;
    const std::vector<Row> before = numberedRows(20000);
    const QString store = makeStore(dir.path(), before);
    std::vector<Row> after = before;
    for (Row& r : after)
        r.key.replace(0, 5, "/archive");
    std::sort(after.begin(), after.end(), [](const Row& a, const Row& b) { return a.key.toUtf8() < b.key.toUtf8(); });
    // Cut off at the first write into the store and well into the write-back: every re-key of the
    // folder is one transaction, so the journal takes all of it back.
    for (int freezeAt : {1, 60}) {
        SCOPED_TRACE(freezeAt);
        Driver relink(dir.path(), {"--relink", "/data", "/archive"}, {});
        relink.freezeAtStoreWrite(freezeAt);
        relink.start();
        ASSERT_TRUE(relink.killWhenFrozen()) << relink.finish().output.toStdString();
        expectSoundAfterKill(dir.path(), store, before);
    }
    const DriverRun done = runDriver(dir.path(), {"--relink", "/data", "/archive"}, {});
    EXPECT_EQ(done.exitCode, 0) << done.output.toStdString();
    EXPECT_EQ(readRows(store), after);
}
