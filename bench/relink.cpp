// bench_relink: the described files' status and the relink walk, for bench/run.
//
//   bench_relink make STORE TREE COUNT PATHS
//       a new store of COUNT descriptions of files of TREE (the first COUNT that a walk of it
//       meets), written through the program's own cursor, so that each gets its identity;
//       and 20 more whose files are gone without a trace (identities of inode numbers that the tree
//       does not have, names it does not hold), so that the relink walk must look everywhere.
//       The paths of the COUNT files go to PATHS, one a line, for the shell's stat loop.
//   bench_relink status STORE
//       times describedFileStatuses, BENCH_RUNS times; prints "seconds S" for each and
//       "count N", the descriptions whose file is present.
//   bench_relink walk STORE TREE
//       the relink walk of the missing descriptions, TREE standing for their drive, BENCH_RUNS
//       times (the statuses before it untimed); prints "seconds S" for each and "count N", the
//       proposals made (0: nothing in the tree is theirs).
//   bench_relink rename-make STORE TREE
//       a new TREE: the folder photos-0 of 20 folders of 1,000 files, beside 40 folders of 1,000
//       files that are not described; and a new store describing the 20,000 files of photos-0,
//       kept as it is made beside STORE (STORE.made) for rename-prepare.
//   bench_relink rename-prepare STORE TREE
//       puts STORE back as rename-make made it, and renames the folder of TREE to photos-1 (or,
//       once it is photos-1, to photos-2 and back), as a user renames a folder: every run re-keys
//       the same 20,000 descriptions, photos-0's, with the same history behind them.
//   bench_relink rename STORE TREE
//       what blurb relink --auto does once, TREE standing for the drive: the statuses, the walk, and
//       the re-key of what was found for certain; prints "count N", the descriptions re-keyed, and
//       on standard error where the time went (with BENCH_TRACE set, also each slow statement; with
//       BENCH_MIRROR set, the mirror to the files' comments is on, as in blurb, and waited for).
//       Exits 1 when it re-keyed other than the 20,000 of rename-make: a tree and store that no
//       longer belong together time nothing worth a row.
#include "TreeDrive.h"
#include "comments/CommentMirror.h"
#include "platform/EventPump.h"
#include "platform/FileIdentity.h"
#include "platform/LocalTimeZone.h"
#include "relink/FileStatus.h"
#include "relink/RelinkSearch.h"
#include "search/DriveList.h"
#include "store/Database.h"
#include "store/Identities.h"
#include "store/Store.h"
#include "store/TableCursor.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace bw;

namespace {

class NoWindowPump final : public EventPump {
protected:
    int pumpNow() override { return 1; }
};

int runs()
{
    const int n = qEnvironmentVariableIntValue("BENCH_RUNS");
    return n > 0 ? n : 1;
}

void openStore(const char* path)
{
    DatabasePath = QString::fromLocal8Bit(path);
    OpenStore();
}

int make(const char* store, const char* tree, int count, const char* pathsFile)
{
    DatabasePath = QString::fromLocal8Bit(store);
    QFile::remove(DatabasePath);
    CreateStore();
    OpenStore();
    QFile paths(QString::fromLocal8Bit(pathsFile));
    if (!paths.open(QIODevice::WriteOnly))
        return 1;
    const QString root = QDir(QString::fromLocal8Bit(tree)).canonicalPath();
    int made = 0;
    {
        Transaction t(*dbDescriptions);
        QDirIterator it(
            root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (made < count && it.hasNext()) {
            const QString path = it.next();
            rsDescriptions->addNew();
            rsDescriptions->setField(QLatin1String(TableCursor::FileName), path);
            rsDescriptions->setField(QLatin1String(TableCursor::Description), QStringLiteral("about %1").arg(made));
            rsDescriptions->setField(QLatin1String(TableCursor::DateCreated), QStringLiteral("2024-03-01 00:00:00"));
            rsDescriptions->update();
            paths.write(QFile::encodeName(path) + '\n');
            ++made;
        }
        // Gone without a trace: their identity names the tree's file system, with inode numbers
        // and names that it does not have.
        std::optional<FileIdentity> rootId = readFileIdentity(QFile::encodeName(root));
        for (int i = 0; i < 20; ++i) {
            const QString key = root + QStringLiteral("/gone-without-a-trace-%1.bin").arg(i);
            rsDescriptions->addNew();
            rsDescriptions->setField(QLatin1String(TableCursor::FileName), key);
            rsDescriptions->setField(QLatin1String(TableCursor::Description), QStringLiteral("gone"));
            rsDescriptions->setField(QLatin1String(TableCursor::DateCreated), QStringLiteral("2024-03-01 00:00:00"));
            rsDescriptions->update();
            FileIdentity id = *rootId;
            id.inode = (quint64(1) << 40) + quint64(i);
            id.handle.clear();
            id.size = 12345 + i;
            id.modifiedNs = 1000000000LL * (1000000 + i);
            id.folder = false;
            recordIdentity(*dbDescriptions, key, id);
        }
        t.commit();
    }
    CloseStore();
    std::printf("count %d\n", made);
    return made == count ? 0 : 1;
}

int status(const char* store)
{
    openStore(store);
    qsizetype present = 0;
    for (int r = 0; r < runs(); ++r) {
        QElapsedTimer clock;
        clock.start();
        const std::vector<DescribedFile> files = describedFileStatuses(*dbDescriptions);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        present = std::count_if(
            files.begin(), files.end(), [](const DescribedFile& f) { return f.status == FileStatus::Present; });
        std::printf("seconds %.6f\n", seconds);
    }
    std::printf("count %lld\n", static_cast<long long>(present));
    return 0;
}

int walk(const char* store, const char* tree)
{
    openStore(store);
    TreeDrive drive(QFile::encodeName(QDir(QString::fromLocal8Bit(tree)).canonicalPath()));
    DriveSource::install(&drive);
    std::vector<DescribedFile> missing;
    for (DescribedFile& f : describedFileStatuses(*dbDescriptions)) {
        if (f.status == FileStatus::Missing)
            missing.push_back(std::move(f));
    }
    size_t proposals = 0;
    for (int r = 0; r < runs(); ++r) {
        NoWindowPump pump;
        const bool stop = false;
        QElapsedTimer clock;
        clock.start();
        RelinkSearch search(missing, pump, stop);
        search.run();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        proposals = search.proposals().size();
        std::printf("seconds %.6f\n", seconds);
    }
    DriveSource::reset();
    std::printf("count %zu\n", proposals);
    std::fprintf(stderr, "%zu missing\n", missing.size());
    return 0;
}

constexpr int RenameFolders = 20;
constexpr int RenameFiles = 1000;

QString renamedFolder(const QString& tree)
{
    const QStringList found = QDir(tree).entryList({QStringLiteral("photos-*")}, QDir::Dirs);
    return found.size() == 1 ? QDir(tree).filePath(found.front()) : QString();
}

QString madeCopyOf(const QString& store)
{
    return store + QStringLiteral(".made");
}

int renameMake(const char* store, const char* treeArgument)
{
    const QString tree = QString::fromLocal8Bit(treeArgument);
    QDir(tree).removeRecursively();
    auto fill = [](const QString& folder, int folders) {
        for (int f = 0; f < folders; ++f) {
            const QString sub = folder + QStringLiteral("/%1").arg(f);
            QDir().mkpath(sub);
            for (int i = 0; i < RenameFiles; ++i) {
                QFile file(sub + QStringLiteral("/img%1.jpg").arg(i));
                if (!file.open(QIODevice::WriteOnly))
                    return false;
                file.write(QByteArray::number(i));
            }
        }
        return true;
    };
    const QString photos = QDir(tree).filePath(QStringLiteral("photos-0"));
    if (!fill(photos, RenameFolders) || !fill(QDir(tree).filePath(QStringLiteral("other")), 2 * RenameFolders))
        return 1;
    DatabasePath = QString::fromLocal8Bit(store);
    QFile::remove(DatabasePath);
    CreateStore();
    OpenStore();
    {
        Transaction t(*dbDescriptions);
        const QString root = QDir(photos).canonicalPath();
        for (int f = 0; f < RenameFolders; ++f) {
            for (int i = 0; i < RenameFiles; ++i) {
                rsDescriptions->addNew();
                rsDescriptions->setField(
                    QLatin1String(TableCursor::FileName), root + QStringLiteral("/%1/img%2.jpg").arg(f).arg(i));
                rsDescriptions->setField(
                    QLatin1String(TableCursor::Description), QStringLiteral("photo %1 %2").arg(f).arg(i));
                rsDescriptions->setField(
                    QLatin1String(TableCursor::DateCreated), QStringLiteral("2024-03-01 00:00:00"));
                rsDescriptions->update();
            }
        }
        t.commit();
    }
    CloseStore();
    QFile::remove(madeCopyOf(DatabasePath));
    if (!QFile::copy(DatabasePath, madeCopyOf(DatabasePath)))
        return 1;
    std::printf("count %d\n", RenameFolders * RenameFiles);
    return 0;
}

int renamePrepare(const char* storeArgument, const char* treeArgument)
{
    const QString store = QString::fromLocal8Bit(storeArgument);
    // Absolute, since QDir::rename takes a relative name to be below the QDir's own.
    const QString tree = QDir(QString::fromLocal8Bit(treeArgument)).absolutePath();
    const QString folder = renamedFolder(tree);
    if (folder.isEmpty() || !QFile::exists(madeCopyOf(store))) {
        std::fprintf(stderr, "bench_relink: %s holds no one photos-N folder, or %s is missing: run rename-make\n",
            treeArgument, qPrintable(madeCopyOf(store)));
        return 1;
    }
    // The journal of a run that was killed would be rolled into the copy.
    QFile::remove(store + QStringLiteral("-journal"));
    QFile::remove(store);
    if (!QFile::copy(madeCopyOf(store), store))
        return 1;
    const int n = folder.mid(folder.lastIndexOf(QLatin1Char('-')) + 1).toInt();
    return QDir(tree).rename(folder, QDir(tree).filePath(QStringLiteral("photos-%1").arg(n == 1 ? 2 : 1))) ? 0 : 1;
}

int relinkRenamed(const char* store, const char* tree)
{
    QElapsedTimer clock;
    clock.start();
    // BENCH_MIRROR set: with the mirror of descriptions to the files' comments, as blurb runs.
    const bool mirror = qEnvironmentVariableIsSet("BENCH_MIRROR");
    if (mirror)
        installCommentMirror();
    openStore(store);
    if (mirror)
        resumeCommentMirror();
    const qint64 opened = clock.nsecsElapsed();
    TreeDrive drive(QFile::encodeName(QDir(QString::fromLocal8Bit(tree)).canonicalPath()));
    DriveSource::install(&drive);
    std::vector<DescribedFile> missing;
    for (DescribedFile& f : describedFileStatuses(*dbDescriptions)) {
        if (f.status == FileStatus::Missing)
            missing.push_back(std::move(f));
    }
    const qint64 statuses = clock.nsecsElapsed();
    NoWindowPump pump;
    const bool stop = false;
    RelinkSearch search(missing, pump, stop);
    search.run();
    std::vector<RelinkMove> moves;
    qsizetype rekeyed = 0;
    for (const RelinkProposal& p : search.proposals()) {
        if (p.confidence == Confidence::Certain) {
            moves.push_back(relinkMoveOf(p, p.newKey));
            rekeyed += p.keys.size();
        }
    }
    const qint64 walked = clock.nsecsElapsed();
    // BENCH_TRACE set: each statement of the re-key that takes longer than half a millisecond.
    if (qEnvironmentVariableIsSet("BENCH_TRACE")) {
        sqlite3_trace_v2(
            dbDescriptions->handle(), SQLITE_TRACE_PROFILE,
            [](unsigned, void*, void* statement, void* nanoseconds) {
                const double ms = double(*static_cast<sqlite3_int64*>(nanoseconds)) / 1e6;
                if (ms > 0.5)
                    std::fprintf(stderr, "%7.1f ms %.100s\n", ms, sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
                return 0;
            },
            nullptr);
    }
    applyRelinks(*dbDescriptions, moves);
    const qint64 rekeyedAt = clock.nsecsElapsed();
    if (mirror)
        flushCommentMirror(MirrorFlush::RecordAll);
    DriveSource::reset();
    CloseStore();
    const qint64 applied = clock.nsecsElapsed();
    // Where the time goes, for the notes on a target that is missed.
    std::fprintf(stderr, "open %.1f ms, statuses %.1f ms, walk %.1f ms, re-key %.1f ms, then %.1f ms\n",
        double(opened) / 1e6, double(statuses - opened) / 1e6, double(walked - statuses) / 1e6,
        double(rekeyedAt - walked) / 1e6, double(applied - rekeyedAt) / 1e6);
    std::printf("count %lld\n", static_cast<long long>(rekeyed));
    if (rekeyed != RenameFolders * RenameFiles) {
        std::fprintf(stderr, "bench_relink: re-keyed %lld descriptions, not the %d of the renamed folder\n",
            static_cast<long long>(rekeyed), RenameFolders * RenameFiles);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    readLocalTimeZoneOnce();
    try {
        if (argc == 6 && std::strcmp(argv[1], "make") == 0)
            return make(argv[2], argv[3], std::atoi(argv[4]), argv[5]);
        if (argc == 3 && std::strcmp(argv[1], "status") == 0)
            return status(argv[2]);
        if (argc == 4 && std::strcmp(argv[1], "walk") == 0)
            return walk(argv[2], argv[3]);
        if (argc == 4 && std::strcmp(argv[1], "rename-make") == 0)
            return renameMake(argv[2], argv[3]);
        if (argc == 4 && std::strcmp(argv[1], "rename-prepare") == 0)
            return renamePrepare(argv[2], argv[3]);
        if (argc == 4 && std::strcmp(argv[1], "rename") == 0)
            return relinkRenamed(argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_relink: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr,
        "usage: bench_relink make STORE TREE COUNT PATHS | status STORE | walk STORE TREE | rename-make STORE TREE"
        " | rename-prepare STORE TREE | rename STORE TREE\n");
    return 2;
}
