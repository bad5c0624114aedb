// Two stores merged through blurb export --format jsonl and import --format jsonl: a record
// replaces or deletes only when it is newer, carries its time of change, and a key changed on
// both sides is named with both texts.
#include "Blurb.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bw;
using namespace bw::test;

namespace {

std::string text(const BlurbRun& run)
{
    return "exit " + std::to_string(run.exitCode) + "\nstdout: " + run.out.toStdString()
        + "\nstderr: " + run.err.toStdString();
}

class BlurbMerge : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : {"a", "b", "config", "work"})
            QDir(m_dir.path()).mkpath(folder);
    }
    // blurb on the store of machine `store` ("a" or "b"); the descriptions are name-wide keys, so
    // that no file is needed.
    BlurbRun blurb(const char* store, const QByteArrayList& arguments, const QByteArray& input = {}) const
    {
        return runProgram(blurbProgram(), arguments, {m_dir.filePath(store), m_dir.filePath("work"), input},
            {"XDG_CONFIG_HOME=" + QFile::encodeName(m_dir.filePath("config"))}, {"XDG_CONFIG_HOME"});
    }
    void set(const char* store, const QByteArray& key, const QByteArray& text) const
    {
        const BlurbRun run = blurb(store, {"set", "--name", "/x/" + key, text});
        ASSERT_EQ(run.exitCode, 0) << ::text(run);
    }
    QByteArray exported(const char* store) const
    {
        const BlurbRun run = blurb(store, {"export", "--format", "jsonl"});
        EXPECT_EQ(run.exitCode, 0) << text(run);
        return run.out;
    }
    QByteArray get(const char* store, const QByteArray& key) const { return blurb(store, {"get", "--key", key}).out; }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(BlurbMerge, TheNewerTextWinsAndBothSidedChangesAreNamed)
{
    // In time order: b's first texts, then a's, then b's later change.
    set("b", "older-here.txt", "b's old text");
    set("b", "deleted-there.txt", "b's copy");
    set("b", "both.txt", "b's first text");
    set("a", "both.txt", "a's text");
    set("a", "older-here.txt", "a's newer text");
    set("a", "new-there.txt", "only a has it");
    set("a", "deleted-there.txt", "a's text before its delete");
    ASSERT_EQ(blurb("a", {"rm", "--key", "deleted-there.txt"}).exitCode, 0);
    set("b", "both.txt", "b's later text");

    const QByteArray file = exported("a");
    EXPECT_TRUE(file.contains("\"key\":\"deleted-there.txt\"") && file.contains("\"deleted\":true")) << file.data();
    BlurbRun run = blurb("b", {"import", "--format", "jsonl", "-"}, file);
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(run.out,
        "added 1\nreplaced 1\ndeleted 1\nunchanged 0\nolder 1\nboth 1\n"
        "both\tboth.txt\tb's later text\ta's text\n");
    EXPECT_TRUE(run.err.contains("1 record(s) older than the store's descriptions were kept out")) << text(run);
    EXPECT_EQ(get("b", "older-here.txt"), "a's newer text\n");
    EXPECT_EQ(get("b", "new-there.txt"), "only a has it\n");
    EXPECT_EQ(get("b", "both.txt"), "b's later text\n");
    EXPECT_EQ(blurb("b", {"get", "--key", "deleted-there.txt"}).exitCode, 1);

    // What was merged keeps a's time of change: b's export gives it as a's did.
    auto changedOf = [](const QByteArray& lines, const QString& key) {
        for (const QByteArray& line : lines.split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o["key"].toString() == key)
                return o["changed"].toInteger();
        }
        return qint64(-1);
    };
    const QByteArray fromB = exported("b");
    EXPECT_EQ(changedOf(fromB, "older-here.txt"), changedOf(file, "older-here.txt"));
    EXPECT_GT(changedOf(file, "older-here.txt"), 0);

    // The same file again changes nothing; b's own export, taken back after a change of b's, is
    // older, and no change on both sides.
    run = blurb("b", {"import", "--format", "jsonl", "-"}, file);
    EXPECT_EQ(run.out,
        "added 0\nreplaced 0\ndeleted 0\nunchanged 3\nolder 1\nboth 1\n"
        "both\tboth.txt\tb's later text\ta's text\n")
        << text(run);
    run = blurb("b", {"import", "--format", "jsonl", "--json", "-"}, file);
    EXPECT_EQ(
        run.out.split('\n').value(1), "{\"key\":\"both.txt\",\"description\":\"b's later text\",\"file\":\"a's text\"}")
        << text(run);
    // A key changed on both sides, then a line that is no record: nothing is imported, and nothing
    // of what the merge had found is printed.
    run = blurb("b", {"import", "--format", "jsonl", "-"}, file + "not json\n");
    EXPECT_EQ(run.exitCode, 2) << text(run);
    EXPECT_TRUE(run.out.isEmpty()) << text(run);
    set("b", "new-there.txt", "b changed it since");
    run = blurb("b", {"import", "--format", "jsonl", "--json", "-"}, fromB);
    EXPECT_EQ(run.out.split('\n').value(0),
        "{\"added\":0,\"replaced\":0,\"deleted\":0,\"unchanged\":3,\"older\":1,\"both\":0}")
        << text(run);
    EXPECT_EQ(get("b", "new-there.txt"), "b changed it since\n");

    // A line that is no record stops the import before anything is written.
    run = blurb("b", {"import", "--format", "jsonl", "-"}, "{\"key\":\"x\",\"changed\":5}\nnot json\n");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("Cannot import line 2 of standard input")) << text(run);
    EXPECT_EQ(blurb("b", {"get", "--key", "x"}).exitCode, 1);
}

// A store that has no history (made by the sqlite3 shell, or by an old version) exports its
// records with a time of change of 0: they were all kept out as "older", even from an empty store.
TEST_F(BlurbMerge, ARecordWithoutATimeOfChangeIsAddedWhereTheKeyIsNew)
{
    set("b", "kept.txt", "b's own text");
    const QByteArray file = "{\"key\":\"fresh.txt\",\"description\":\"from a shell-made store\",\"changed\":0}\n"
                            "{\"key\":\"kept.txt\",\"description\":\"the file's text\",\"changed\":0}\n";
    const BlurbRun run = blurb("b", {"import", "--format", "jsonl", "-"}, file);
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(run.out,
        "added 1\nreplaced 0\ndeleted 0\nunchanged 0\nolder 1\nboth 1\n"
        "both\tkept.txt\tb's own text\tthe file's text\n")
        << text(run);
    EXPECT_EQ(get("b", "fresh.txt"), "from a shell-made store\n");
    EXPECT_EQ(get("b", "kept.txt"), "b's own text\n");
}
