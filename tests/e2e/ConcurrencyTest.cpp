// Many describe-mode writers at once, beside a browser that holds the store open: every writer
// waits its turn within the busy timeout, so no write is lost and nobody sees a lock error.
#include "Blurb.h"
#include "Harness.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace bw;
using namespace bw::test;

namespace {

// Reads the links under the process's /proc fd folder and compares each target with the store's
// path. A process that has gone leaves an empty listing, so the answer is then false.
bool processHasOpen(qint64 pid, const QString& path)
{
    // The kernel reports resolved paths, so a temporary folder reached through a symlink would
    // never match without this.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget() == canonical)
            return true;
    return false;
}

} // namespace

TEST(ConcurrentWriters, TwentyDescribeWritersBesideTheBrowserLoseNothing)
{
    QTemporaryDir dir;
    const std::vector<Row> before = numberedRows(500);
    const QString store = makeStore(dir.path(), before);

    QProcess browser;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("BLURBWISE_HOME", dir.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    browser.setProcessEnvironment(env);
    browser.setProcessChannelMode(QProcess::ForwardedChannels);
    browser.setProgram(qEnvironmentVariable("BLURBWISE_BIN"));
    browser.start();
    ASSERT_TRUE(browser.waitForStarted())
        << browser.program().toStdString() << ": " << browser.errorString().toStdString();
    // Writers may start only once the browser really has the store open; a started process alone
    // does not prove that.
    QTRY_VERIFY_WITH_TIMEOUT(processHasOpen(browser.processId(), store), 60000);

    constexpr int Writers = 20;
    std::vector<std::unique_ptr<Driver>> writers;
    // Each writer has its own key and its own Driver, so scripts and logs never mix. QProcess can
    // be neither copied nor moved, hence the pointers.
    for (int i = 0; i < Writers; ++i) {
        writers.push_back(
            std::make_unique<Driver>(dir.path(), QStringList{QStringLiteral("/data/new/written by %1").arg(i)},
                createScript(QStringLiteral("writer %1").arg(i))));
    }
    // All are started before any is waited for. Calling finish() in this loop would run them one
    // after another, with no contention between them.
    for (auto& w : writers)
        w->start();
    std::vector<Row> expected = before;
    for (int i = 0; i < Writers; ++i) {
        SCOPED_TRACE(i);
        const DriverRun run = writers[size_t(i)]->finish();
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_FALSE(run.showedError()) << run.boxes.join('\n').toStdString();
        EXPECT_EQ(run.boxes.size(), 2) << run.boxes.join('\n').toStdString();
        expected.push_back(
            {QStringLiteral("/data/new/written by %1").arg(i), QStringLiteral("writer %1").arg(i), QVariant()});
    }
    // Checked before the kill, while it can still show that the browser lasted through every
    // write.
    EXPECT_EQ(browser.state(), QProcess::Running) << "the browser ended while the writers ran";
    browser.kill();
    browser.waitForFinished();

    std::vector<Row> after = readRows(store);
    EXPECT_EQ(integrityCheck(store), "ok");
    ASSERT_EQ(after.size(), expected.size());
    // The date is today's, whatever today is; the rest must be exactly what was typed.
    for (Row& r : after)
        if (r.key.startsWith("/data/new/"))
            r.date = QVariant();
    // Writers were appended by number, but as text "written by 10" sorts before "written by 2", so
    // the list needs key order before the comparison.
    std::sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    EXPECT_EQ(after, expected);
}

namespace {

// Starts `count` copies of blurb at once, each setting a description of its own, with their
// output in files of the folder; returns each one's exit status and what it printed.
struct Started {
    pid_t pid;
    QString log;
};

std::vector<std::pair<int, QByteArray>> runBlurbsAtOnce(const QString& storeFolder, int count)
{
    const QByteArray program = blurbProgram();
    const QByteArray home = "BLURBWISE_HOME=" + QFile::encodeName(storeFolder);
    std::vector<Started> started;
    for (int i = 0; i < count; ++i) {
        const QString log = QStringLiteral("%1/../log-%2").arg(storeFolder).arg(i);
        const QByteArray logName = QFile::encodeName(log);
        const QByteArray key = QStringLiteral("/data/first use/%1").arg(i).toUtf8();
        const QByteArray text = QStringLiteral("writer %1").arg(i).toUtf8();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(logName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::putenv(const_cast<char*>(home.constData()));
            ::execl(program.constData(), program.constData(), "set", key.constData(), text.constData(),
                static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid < 0) {
            ADD_FAILURE() << "fork: " << std::strerror(errno);
            break;
        }
        started.push_back({pid, log});
    }
    std::vector<std::pair<int, QByteArray>> results;
    for (const Started& s : started) {
        int status = 0;
        ::waitpid(s.pid, &status, 0);
        QFile log(s.log);
        log.open(QIODevice::ReadOnly);
        results.emplace_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), log.readAll());
    }
    return results;
}

} // namespace

// With no store yet, 29 of 30 writers starting at once ended with "Cannot create the store ... File
// exists", and with 1,000 a tenth failed. The store that one of them publishes first is the one that
// the others open, and every write goes ahead.
TEST(ConcurrentWriters, FirstUseByManyWritersAtOnceLosesNoWrite)
{
    for (const int writers : {30, 1000}) {
        SCOPED_TRACE(writers);
        QTemporaryDir dir;
        const QString folder = dir.filePath("store");
        ASSERT_TRUE(QDir().mkpath(folder));
        const auto results = runBlurbsAtOnce(folder, writers);
        int failed = 0;
        for (size_t i = 0; i < results.size(); ++i) {
            if (results[i].first != 0 && failed++ < 5)
                ADD_FAILURE() << "writer " << i << " exit " << results[i].first << ": "
                              << results[i].second.toStdString();
        }
        EXPECT_EQ(failed, 0);
        const QString store = folder + "/Blurbase.mdb";
        EXPECT_EQ(readRows(store).size(), size_t(writers));
        EXPECT_EQ(integrityCheck(store), "ok");
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"Blurbase.machine-id", "Blurbase.mdb"}))
            << "a temporary store or machine id was left";
        // Every writer made the machine id at once, and one id won for all.
        EXPECT_EQ(queryLines(store, R"(SELECT count(DISTINCT "Origin") FROM Revisions)"), "1");
    }
}

// The window (the describe mode) and blurb starting together on a user's first day met the same
// race: whichever published second reported the store as existing and ended.
TEST(ConcurrentWriters, WindowsAndBlurbStartingTogetherAllWrite)
{
    constexpr int Windows = 3;
    constexpr int Blurbs = 5;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir dir;
        const QString folder = dir.filePath("store");
        ASSERT_TRUE(QDir().mkpath(folder));
        std::vector<std::unique_ptr<Driver>> windows;
        for (int i = 0; i < Windows; ++i)
            windows.push_back(std::make_unique<Driver>(folder, QStringList{QStringLiteral("/data/window %1").arg(i)},
                createScript(QStringLiteral("typed in window %1").arg(i))));
        for (auto& w : windows)
            w->start();
        for (const auto& [exitCode, printed] : runBlurbsAtOnce(folder, Blurbs))
            EXPECT_EQ(exitCode, 0) << printed.toStdString();
        for (auto& w : windows) {
            const DriverRun run = w->finish();
            EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
            EXPECT_FALSE(run.showedError()) << run.boxes.join('\n').toStdString();
        }
        const std::vector<Row> rows = readRows(folder + "/Blurbase.mdb");
        ASSERT_EQ(rows.size(), size_t(Windows + Blurbs));
        EXPECT_EQ(rows.back().key, QStringLiteral("/data/window %1").arg(Windows - 1));
        EXPECT_EQ(rows.back().description, QStringLiteral("typed in window %1").arg(Windows - 1));
    }
}
