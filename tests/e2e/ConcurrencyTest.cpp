// Many describe-mode writers at once, beside a browser that holds the store open: every writer
// waits its turn within the busy timeout, so no write is lost and nobody sees a lock error.
#include "Harness.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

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
