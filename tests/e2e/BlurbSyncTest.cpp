// Two machines' stores kept alike by blurb sync through one folder, as a file-sync engine would
// carry it: what each sends, takes in and finds changed on both sides.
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

class BlurbSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : {"a", "b", "config", "work", "shared"})
            QDir(m_dir.path()).mkpath(folder);
    }
    BlurbRun blurb(const char* store, const QByteArrayList& arguments) const
    {
        return runProgram(blurbProgram(), arguments, {m_dir.filePath(store), m_dir.filePath("work"), {}},
            {"XDG_CONFIG_HOME=" + QFile::encodeName(m_dir.filePath("config"))}, {"XDG_CONFIG_HOME"});
    }
    void set(const char* store, const QByteArray& key, const QByteArray& text) const
    {
        const BlurbRun run = blurb(store, {"set", "--name", "/x/" + key, text});
        ASSERT_EQ(run.exitCode, 0) << ::text(run);
    }
    QByteArray get(const char* store, const QByteArray& key) const { return blurb(store, {"get", "--key", key}).out; }
    QByteArray shared() const { return QFile::encodeName(m_dir.filePath("shared")); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(BlurbSync, TwoMachinesThroughOneFolder)
{
    BlurbRun run = blurb("a", {"sync"});
    EXPECT_EQ(run.exitCode, 1) << text(run);
    EXPECT_TRUE(run.err.contains("sync is off")) << text(run);

    set("a", "only-a.txt", "a's own");
    set("a", "both.txt", "a's text");
    set("b", "both.txt", "b's later text");

    // A stick that is not plugged in: nothing to do, and no error.
    run = blurb("a", {"sync", "--json", "--folder", shared() + "/not-there"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_TRUE(run.out.startsWith("{\"folder\":\"" + shared() + "/not-there\",\"waiting\":true,\"sent\":0,"))
        << text(run);
    EXPECT_TRUE(run.err.contains("is not there now; sync waits for it")) << text(run);

    run = blurb("a", {"sync", "--folder", shared()});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(run.out, "sent 2\ntaken 0\nolder 0\nresolved 0\nconflicts 0\nunreadable 0\n") << text(run);
    EXPECT_EQ(QDir(m_dir.filePath("shared")).entryList(QDir::Files).size(), 1);

    // The folder is a setting now; b takes in a's text and finds both.txt changed on both sides.
    run = blurb("b", {"sync"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(run.out,
        "sent 1\ntaken 1\nolder 1\nresolved 0\nconflicts 1\nunreadable 0\n"
        "conflict\tboth.txt\tb's later text\ta's text\n")
        << text(run);
    EXPECT_EQ(get("b", "only-a.txt"), "a's own\n");

    run = blurb("a", {"sync", "--json"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    const QByteArrayList lines = run.out.split('\n');
    ASSERT_GE(lines.size(), 2) << text(run);
    const QJsonObject counts = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(counts["taken"].toInteger(), 1) << text(run);
    EXPECT_EQ(counts["conflicts"].toInteger(), 1) << text(run);
    EXPECT_EQ(lines[1], R"({"key":"both.txt","description":"b's later text","other":"a's text"})") << text(run);
    EXPECT_EQ(get("a", "both.txt"), "b's later text\n");

    // Listed on both machines; a choice on one settles it on both.
    for (const char* store : {"a", "b"}) {
        run = blurb(store, {"conflicts"});
        EXPECT_EQ(run.out, "changed\tmachine\tboth.txt\tb's later text\ta's text\n") << store << text(run);
    }
    run = blurb("a", {"conflicts", "--take-theirs", "--key", "both.txt"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(blurb("a", {"conflicts"}).exitCode, 1);
    EXPECT_EQ(blurb("a", {"sync"}).exitCode, 0);
    run = blurb("b", {"sync"});
    EXPECT_TRUE(run.out.contains("resolved 1\n")) << text(run);
    EXPECT_EQ(blurb("b", {"conflicts"}).exitCode, 1);
    EXPECT_EQ(get("a", "both.txt"), "a's text\n");
    EXPECT_EQ(get("b", "both.txt"), "a's text\n");

    // Each writing command takes in before it writes, and sends what it wrote.
    set("a", "auto.txt", "sent by set");
    set("b", "other.txt", "b's write");
    EXPECT_EQ(get("b", "auto.txt"), "sent by set\n");
    set("a", "third.txt", "a's next write");
    EXPECT_EQ(get("a", "other.txt"), "b's write\n");

    run = blurb("b", {"sync", "--off"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(blurb("b", {"sync"}).exitCode, 1);
}
