// kill -9 with the store half written: whatever the moment, the next start finds a sound store
// with every record that was committed before the kill.
#include "Harness.h"

#include "platform/Prompter.h"

#include <QFile>
#include <QTemporaryDir>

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
        "msgBox\tfile " + some.key.mid(11) + "\t" + some.description.toString()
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
