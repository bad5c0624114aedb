// bench_missing_files: the memory of Missing Files with many missing descriptions.
//
//   bench_missing_files make STORE TREE COUNT
//       a new TREE of 50 folders of 20 files, and a new store of COUNT descriptions of files that
//       were in TREE/gone (which does not exist): 1,000 folders of COUNT / 1,000 files, each with
//       an identity on TREE's file system that no file there has, so that every one is missing and
//       the search must read all of TREE.
//   bench_missing_files make-moved STORE TREE COUNT [GONE]
//       a new TREE of COUNT files in folders of 1,000, and a new store of their descriptions with
//       their identities; then every file is renamed in its folder, so that the search finds each
//       one for certain, one row a file (bench_browser_busy apply). GONE more descriptions, of
//       files in TREE/gone (which does not exist), stay listed after an Apply.
//   bench_missing_files open STORE TREE
//       shows Missing Files (under whatever display QT_QPA_PLATFORM or DISPLAY gives) with TREE
//       standing for the drive, lists the statuses, then presses Search. Prints "seconds S" (the
//       listing), "listed N KiB" (peak memory once listed), "searched N KiB" (peak memory once the
//       search has listed what it found) and "count N", the rows listed.
#include "TreeDrive.h"
#include "missing/frmMissingFiles.h"
#include "platform/FileIdentity.h"
#include "platform/LocalTimeZone.h"
#include "qt/Application.h"
#include "search/DriveList.h"
#include "store/Database.h"
#include "store/Identities.h"
#include "store/Store.h"
#include "store/TableCursor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTreeView>

#include <cstdio>
#include <cstring>

using namespace bw;

namespace {

void describe(const QString& key, const QString& text)
{
    rsDescriptions->addNew();
    rsDescriptions->setField(QLatin1String(TableCursor::FileName), key);
    rsDescriptions->setField(QLatin1String(TableCursor::Description), text);
    rsDescriptions->setField(QLatin1String(TableCursor::DateCreated), QStringLiteral("2024-03-01 00:00:00"));
    rsDescriptions->update();
}

// The peak resident memory of this process so far, in KiB.
long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return -1;
}

int make(const QString& store, const QString& tree, int count)
{
    QDir(tree).removeRecursively();
    for (int f = 0; f < 50; ++f) {
        const QString folder = tree + QStringLiteral("/kept-%1").arg(f);
        QDir().mkpath(folder);
        for (int i = 0; i < 20; ++i) {
            QFile file(folder + QStringLiteral("/file%1.txt").arg(i));
            if (!file.open(QIODevice::WriteOnly))
                return 1;
        }
    }
    const QString root = QDir(tree).canonicalPath();
    const std::optional<FileIdentity> rootId = readFileIdentity(QFile::encodeName(root));
    if (!rootId)
        return 1;
    DatabasePath = store;
    QFile::remove(DatabasePath);
    CreateStore();
    OpenStore();
    {
        Transaction t(*dbDescriptions);
        const int perFolder = std::max(1, count / 1000);
        for (int n = 0; n < count; ++n) {
            const QString key = root + QStringLiteral("/gone/folder-%1/photo %2.jpg").arg(n / perFolder).arg(n);
            describe(key, QStringLiteral("a photo of the day, number %1").arg(n));
            FileIdentity id = *rootId;
            id.inode = (quint64(1) << 40) + quint64(n);
            id.handle = QByteArray(8, char(n & 0x7f));
            id.size = 100000 + n;
            id.modifiedNs = 1000000000LL * (1700000000 + n);
            id.folder = false;
            recordIdentity(*dbDescriptions, key, id);
        }
        t.commit();
    }
    CloseStore();
    std::printf("count %d\n", count);
    return 0;
}

int makeMoved(const QString& store, const QString& tree, int count, int gone)
{
    QDir(tree).removeRecursively();
    QDir().mkpath(tree);
    const QString root = QDir(tree).canonicalPath();
    auto folderOf = [&](int n) { return root + QStringLiteral("/folder-%1").arg(n / 1000); };
    DatabasePath = store;
    QFile::remove(DatabasePath);
    CreateStore();
    OpenStore();
    {
        Transaction t(*dbDescriptions);
        for (int n = 0; n < count; ++n) {
            if (n % 1000 == 0)
                QDir().mkpath(folderOf(n));
            const QString key = folderOf(n) + QStringLiteral("/photo %1.jpg").arg(n);
            QFile file(key);
            if (!file.open(QIODevice::WriteOnly))
                return 1;
            file.close();
            const std::optional<FileIdentity> id = readFileIdentity(QFile::encodeName(key));
            if (!id)
                return 1;
            describe(key, QStringLiteral("a photo of the day, number %1").arg(n));
            recordIdentity(*dbDescriptions, key, *id);
        }
        for (int n = 0; n < gone; ++n) {
            describe(root + QStringLiteral("/gone/folder-%1/lost %2.jpg").arg(n / 1000).arg(n),
                QStringLiteral("a lost photo, number %1").arg(n));
        }
        t.commit();
    }
    CloseStore();
    for (int n = 0; n < count; ++n) {
        if (!QFile::rename(folderOf(n) + QStringLiteral("/photo %1.jpg").arg(n),
                folderOf(n) + QStringLiteral("/renamed %1.jpg").arg(n)))
            return 1;
    }
    std::printf("count %d\n", count);
    return 0;
}

int open(const QString& store, const QString& tree)
{
    DatabasePath = store;
    OpenStore();
    TreeDrive drive(QFile::encodeName(QDir(tree).canonicalPath()));
    DriveSource::install(&drive);
    QElapsedTimer clock;
    clock.start();
    auto* window = new frmMissingFiles();
    window->Form_Load();
    QCoreApplication::processEvents();
    const double listed = double(clock.nsecsElapsed()) / 1e9;
    const long listedKiB = peakKiB();
    window->cmdSearch_Click();
    QCoreApplication::processEvents();
    const long searchedKiB = peakKiB();
    std::printf("seconds %.6f\nlisted %ld KiB\nsearched %ld KiB\ncount %d\n", listed, listedKiB, searchedKiB,
        window->lstMissing->model()->rowCount());
    delete window;
    DriveSource::reset();
    CloseStore();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    readLocalTimeZoneOnce();
    Application app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    try {
        if (args.size() == 5 && args[1] == QLatin1String("make"))
            return make(args[2], args[3], args[4].toInt());
        if ((args.size() == 5 || args.size() == 6) && args[1] == QLatin1String("make-moved"))
            return makeMoved(args[2], args[3], args[4].toInt(), args.size() == 6 ? args[5].toInt() : 0);
        if (args.size() == 4 && args[1] == QLatin1String("open"))
            return open(args[2], args[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_missing_files: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr,
        "usage: bench_missing_files make STORE TREE COUNT | make-moved STORE TREE COUNT [GONE] | open STORE TREE\n");
    return 2;
}
