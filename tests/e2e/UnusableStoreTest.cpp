// A store the program cannot use: it says so in one clear error box, ends, and leaves every byte
// that was there as it was.
#include "Blurb.h"
#include "Harness.h"

#include "store/Store.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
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

// What the system says of a write into a folder that readOnlyWrapper() made read-only.
const char* readOnlyReason()
{
    return ::geteuid() == 0 ? "Read-only file system" : "Permission denied";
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

// A store that could not be written opened without a word, and what the user then typed was lost
// with the error box. Now a read-only store is named before anything is typed (the browser still
// opens for searching), and a write that fails offers the typed text again.
TEST(UnusableStore, WriteThatCannotBeStoredIsSaidBeforeTypingOrOfferedAgain)
{
    const QString typed = "this cannot be stored";
    struct Case {
        const char* what;
        bool fullDisk; // else a read-only folder
        QStringList arguments;
        QStringList script;
        // What the boxes begin with, in order, and what each holds.
        std::vector<std::pair<QString, QString>> boxes;
    } cases[] = {
        {"a read-only folder, nothing stored for the path", false, {"/data/new.txt"}, {"answer 1"},
            {{"msgBox\tError!\tError Number: ", "cannot be written"}}},
        {"a read-only folder, a description stored", false, {"/data/file 000007"}, {"answer 1"},
            {{"msgBox\tfile 000007\tthe notes of file 7, which nobody could write again\\r\\r",
                "cannot be written: "}}},
        {"a read-only folder, the browser", false, {"--browse-once"}, {"answer 1"},
            {{"msgBox\t\tThe ", "Descriptions can be read"}}},
        {"a full disk", true, {"/data/new.txt"},
            createScript(typed) << "answer 1"
                                << "type ",
            {{"inputBox\tCreate Description for new.txt\tPlease type", ""}, {"msgBox\tBlurbwise\t", ""},
                {"msgBox\tError!\tError Number: ", "disk is full"},
                {"inputBox\tCreate Description for new.txt\tThe description was not saved.", "\t" + typed}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir, out;
        const QString reason = mountUnavailable(dir.path());
        if (!reason.isEmpty() && (::geteuid() == 0 || c.fullDisk)) {
            std::cout << "skipped (" << c.what << "): " << reason.toStdString() << std::endl;
            continue;
        }
        const std::vector<Row> rows = numberedRows(300);
        const QString store = makeStore(dir.path(), rows);
        const QByteArray before = fileBytes(store);
        const QStringList wrapper = c.fullDisk ? fullDiskWrapper(dir.path(), out.path()) : readOnlyWrapper(dir.path());
        const DriverRun run = runDriver(dir.path(), c.arguments, c.script, wrapper);
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
        ASSERT_EQ(run.boxes.size(), qsizetype(c.boxes.size())) << run.boxes.join('\n').toStdString();
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_TRUE(run.boxes[i].startsWith(c.boxes[i].first)) << run.boxes[i].toStdString();
            EXPECT_TRUE(run.boxes[i].contains(c.boxes[i].second)) << run.boxes[i].toStdString();
        }
        const QString kept = c.fullDisk ? composeDatabasePath(out.path()) : store;
        EXPECT_EQ(fileBytes(kept), before);
        EXPECT_EQ(readRows(kept), rows);
    }
}

namespace {

// Runs blurb with `arguments` while `folder` cannot be written (through the read-only wrapper
// where there is one), with HOME and the store folder there.
BlurbRun runBlurbWithFolderReadOnly(const QString& folder, QByteArrayList arguments)
{
    QStringList wrapper = readOnlyWrapper(folder);
    QByteArray program = blurbProgram();
    if (!wrapper.isEmpty()) {
        program = QFile::encodeName(QStandardPaths::findExecutable(wrapper.takeFirst()));
        QByteArrayList prefix;
        for (const QString& a : wrapper)
            prefix << QFile::encodeName(a);
        arguments = prefix << blurbProgram() << arguments;
    }
    return runProgram(program, arguments, {folder, folder, {}});
}

} // namespace

// A store that cannot be written still lists its missing files. A version-1 store is not upgraded,
// and blurb missing failed on it with "no such table: Identities"; on a store of this version the
// identities of files seen for the first time could not be recorded, and it failed with "attempt
// to write a readonly database".
TEST(UnusableStore, AStoreThatCannotBeWrittenStillListsItsMissingFiles)
{
    for (const bool version1 : {true, false}) {
        SCOPED_TRACE(version1 ? "version 1" : "this version");
        QTemporaryDir dir;
        const QString reason = mountUnavailable(dir.path());
        if (!reason.isEmpty() && ::geteuid() == 0)
            GTEST_SKIP() << reason.toStdString();
        const QString present = dir.filePath("present.txt");
        QFile file(present);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        const std::vector<Row> rows{{present, "here", "2020-01-02 03:04:05"},
            {dir.filePath("gone.txt"), "gone", "2020-01-02 03:04:05"}, {"every.txt", "name-wide", ""}};
        const QString store = makeStore(dir.path(), rows);
        if (version1)
            execOnStore(store, "DROP TABLE Identities; PRAGMA user_version = 1;");
        const QByteArray before = fileBytes(store);

        const BlurbRun run = runBlurbWithFolderReadOnly(dir.path(), {"missing", "--all"});
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out.toStdString(),
            ("missing\t" + QFile::encodeName(dir.filePath("gone.txt")) + "\t2020-01-02 03:04:05\tgone\n" + "present\t"
                + QFile::encodeName(present) + "\t2020-01-02 03:04:05\there\n")
                .toStdString());
        EXPECT_EQ(fileBytes(store), before);
    }
}

// blurb set in a store that cannot be written gave the engine's bare "attempt to write a readonly
// database"; it now says what the windows say, and leaves the store as it was.
TEST(UnusableStore, BlurbSaysAStoreCannotBeWrittenBeforeWriting)
{
    QTemporaryDir dir;
    const QString reason = mountUnavailable(dir.path());
    if (!reason.isEmpty() && ::geteuid() == 0)
        GTEST_SKIP() << reason.toStdString();
    const QString store = makeStore(dir.path(), {{dir.filePath("a.txt"), "old", "2020-01-02 03:04:05"}});
    const QByteArray before = fileBytes(store);
    const BlurbRun run
        = runBlurbWithFolderReadOnly(dir.path(), {"set", QFile::encodeName(dir.filePath("a.txt")), "new"});
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(
        QByteArray("cannot be written: ") + readOnlyReason() + ". Descriptions can be read, but none can be"))
        << run.err.toStdString();
    EXPECT_EQ(fileBytes(store), before);
}
