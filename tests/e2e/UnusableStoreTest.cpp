// A store the program cannot use: it says so in one clear error box, ends, and leaves every byte
// that was there as it was.
#include "Harness.h"

#include "store/Store.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace bw;
using namespace bw::test;

namespace {

// Runs `command` (sh -c) in a mount namespace of its own, with $0 the folder; mounts made there
// vanish with the process, whatever happens to the test.
QStringList inMountNamespace(const QString& command, const QString& folder)
{
    return {"unshare", "--mount", "sh", "-c", command, folder};
}

// Whether this machine lets the test mount (root, or a user namespace); the reason when not.
QString mountUnavailable(const QString& folder)
{
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList args = inMountNamespace(R"(mount -t tmpfs -o size=64k tmpfs "$0")", folder);
    probe.start(args.first(), args.mid(1));
    if (!probe.waitForFinished() || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return "this machine does not let the test mount a file system: " + QString::fromLocal8Bit(probe.readAll());
    return {};
}

// Makes the folder read-only for the driver: by its mode for an ordinary user, by a read-only
// bind mount for root, whom modes do not stop.
QStringList readOnlyWrapper(const QString& folder)
{
    if (::geteuid() != 0) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        return {};
    }
    return inMountNamespace(R"(mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" "$0" && exec "$@")", folder);
}

// A tmpfs of 256 KiB over the folder, with what the folder held copied in, then filled to the
// last byte. What it holds when the driver ends is copied to out (the tmpfs goes with the
// namespace); out must be empty.
QStringList fullDiskWrapper(const QString& folder, const QString& out)
{
    return inMountNamespace(
        QStringLiteral(
            R"(cp -a "$0"/. "%1"/ && mount -t tmpfs -o size=256k tmpfs "$0" && cp -a "%1"/. "$0"/ && rm -rf "%1"/* )"
            R"(&& { cat /dev/zero > "$0/filler" 2>/dev/null; true; } )"
            R"(&& { "$@"; status=$?; for f in "$0"/*; do [ "$f" = "$0/filler" ] || cp -a "$f" "%1"/; done; exit $status; })")
            .arg(out),
        folder);
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

TEST(UnusableStore, ClearErrorEndAndNothingOverwritten)
{
    const QString garbage = "PK\x03\x04 not a store at all, but the user's own file, which must survive\n";
    struct Case {
        const char* what;
        std::function<QStringList(const QString& folder, const QString& out)> prepare; // returns the wrapper
        bool needsMount;
        QString errorContains;
    } cases[] = {
        {"a store file replaced by garbage",
            [&](const QString& folder, const QString&) {
                QFile f(composeDatabasePath(folder));
                f.open(QIODevice::WriteOnly);
                for (int i = 0; i < 200; ++i)
                    f.write(garbage.toUtf8());
                return QStringList{};
            },
            false, "file is not a database"},
        {"a store that is a directory",
            [](const QString& folder, const QString&) {
                QDir(folder).mkpath(QString(StoreFileName) + "/inside");
                QFile f(composeDatabasePath(folder) + "/inside/keep.txt");
                f.open(QIODevice::WriteOnly);
                f.write("kept");
                return QStringList{};
            },
            false, composeDatabasePath("")},
        {"no store yet, in a read-only folder",
            [](const QString& folder, const QString&) { return readOnlyWrapper(folder); }, ::geteuid() == 0,
            "Cannot create the store"},
        {"no store yet, on a full disk",
            [](const QString& folder, const QString& out) { return fullDiskWrapper(folder, out); }, true,
            "disk is full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir, out;
        if (c.needsMount) {
            const QString reason = mountUnavailable(dir.path());
            if (!reason.isEmpty()) {
                std::cout << "skipped (" << c.what << "): " << reason.toStdString() << std::endl;
                continue;
            }
        }
        const QStringList wrapper = c.prepare(dir.path(), out.path());
        const auto listBefore = entriesOf(dir.path());
        const QByteArray before = fileBytes(composeDatabasePath(dir.path()));
        const DriverRun run = runDriver(dir.path(), {"/data/some file.txt"}, {"answer 1"}, wrapper);
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        ASSERT_EQ(run.boxes.size(), 1) << run.boxes.join('\n').toStdString();
        EXPECT_TRUE(run.boxes[0].startsWith("msgBox\tError!\tError Number: ")) << run.boxes[0].toStdString();
        EXPECT_TRUE(run.boxes[0].contains(c.errorContains)) << run.boxes[0].toStdString();
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(entriesOf(dir.path()), listBefore);
        EXPECT_EQ(entriesOf(out.path()), QStringList{}) << "a store or its leftovers were written";
        EXPECT_EQ(fileBytes(composeDatabasePath(dir.path())), before);
    }
}

TEST(UnusableStore, WriteThatCannotBeStoredIsReportedAndTheStoreKept)
{
    struct Case {
        const char* what;
        std::function<QStringList(const QString& folder, const QString& out)> wrapper;
        QString errorContains;
    } cases[] = {
        // Which write fails first (the journal, or the store itself) depends on who runs it, so
        // the box is only held to naming the store.
        {"a read-only folder", [](const QString& folder, const QString&) { return readOnlyWrapper(folder); },
            StoreFileName},
        {"a full disk", [](const QString& folder, const QString& out) { return fullDiskWrapper(folder, out); },
            "disk is full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir, out;
        const QString reason = mountUnavailable(dir.path());
        if (!reason.isEmpty() && (::geteuid() == 0 || std::string(c.what) == "a full disk")) {
            std::cout << "skipped (" << c.what << "): " << reason.toStdString() << std::endl;
            continue;
        }
        const std::vector<Row> rows = numberedRows(300);
        const QString store = makeStore(dir.path(), rows);
        const QByteArray before = fileBytes(store);
        const QStringList wrapper = c.wrapper(dir.path(), out.path());
        const DriverRun run
            = runDriver(dir.path(), {"/data/new.txt"}, createScript("this cannot be stored") << "answer 1", wrapper);
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_EQ(run.boxes.size(), 3) << run.boxes.join('\n').toStdString();
        EXPECT_TRUE(run.boxes[2].startsWith("msgBox\tError!\tError Number: ")) << run.boxes[2].toStdString();
        EXPECT_TRUE(run.boxes[2].contains(c.errorContains)) << run.boxes[2].toStdString();
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
        const QString kept = std::string(c.what) == "a full disk" ? composeDatabasePath(out.path()) : store;
        EXPECT_EQ(fileBytes(kept), before);
        EXPECT_EQ(readRows(kept), rows);
    }
}
