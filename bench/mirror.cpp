// bench_mirror: the CSV import of descriptions whose paths exist, with the mirror to the files'
// comments on and off.
//
//   bench_mirror make TREE CSV COUNT  makes COUNT empty files in TREE (1,000 a folder) and a CSV
//                                      file of descriptions keyed by their paths.
//   bench_mirror on|off TREE CSV EMPTY imports CSV into a copy of the empty store EMPTY,
//                                      BENCH_RUNS times (default 3), with the mirror on or off.
//                                      Before each run (not timed) the files lose their comments,
//                                      so that every run writes them all. A run is timed from the
//                                      start of the import until the last comment is written, and
//                                      printed as "seconds S"; then "records N", the records in
//                                      the store, and "count N": those records again, and for "on"
//                                      the files that hold their comment.
#include "AppError.h"
#include "comments/CommentMirror.h"
#include "exchange/CsvImport.h"
#include "exchange/CsvWriter.h"
#include "platform/FileComments.h"
#include "platform/LocalTimeZone.h"
#include "settings/Settings.h"
#include "store/Store.h"
#include "store/TableCursor.h"
#include "text/DateText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>

using namespace bw;

namespace {

QString fileOf(const QString& tree, int i)
{
    return QStringLiteral("%1/folder %2/report %3.odt").arg(tree).arg(i / 1000, 3, 10, QLatin1Char('0')).arg(i);
}

int make(const QString& tree, const QString& csv, int count)
{
    std::vector<CsvRecord> rows;
    rows.reserve(size_t(count));
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0));
    for (int i = 0; i < count; ++i) {
        const QString path = fileOf(tree, i);
        if (i % 1000 == 0)
            QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "bench_mirror: cannot make %s\n", qPrintable(path));
            return 1;
        }
        rows.push_back({path, QStringLiteral("Quarterly report %1, \"final\" draft, reviewed by the team").arg(i),
            generalDateText(start.addDays(i % 400))});
    }
    writeCsvFile(csv, rows);
    return 0;
}

// Every file without a comment, quickly: a removal journals the inode as a write does.
void clearComments(const QString& tree, int count)
{
    const unsigned threads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = int(t); i < count; i += int(threads))
                systemFileComments().remove(QFile::encodeName(fileOf(tree, i)));
        });
    }
    for (std::thread& w : workers)
        w.join();
}

int countComments(const QString& tree, int count)
{
    int held = 0;
    for (int i = 0; i < count; ++i)
        held += systemFileComments().read(QFile::encodeName(fileOf(tree, i))).has_value();
    return held;
}

int run(bool mirror, const QString& tree, const QString& csv, const QString& empty)
{
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    setMirrorCommentsEnabled(mirror);
    installCommentMirror();
    const int runs = qEnvironmentVariableIsSet("BENCH_RUNS") ? qEnvironmentVariableIntValue("BENCH_RUNS") : 3;
    const int count = int(QDir(tree).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()) * 1000;
    qint64 records = 0;
    for (int r = 0; r < runs; ++r) {
        clearComments(tree, count);
        DatabasePath = dir.filePath("Blurbase.mdb");
        QFile::remove(DatabasePath);
        if (!QFile::copy(empty, DatabasePath)) {
            std::fprintf(stderr, "bench_mirror: cannot copy %s\n", qPrintable(empty));
            return 1;
        }
        OpenStore();
        QElapsedTimer t;
        t.start();
        importDescriptions(csv, {});
        flushCommentMirror();
        const qint64 elapsed = t.nsecsElapsed();
        records = rsDescriptions->recordCount();
        CloseStore();
        std::printf("seconds %.6f\n", double(elapsed) / 1e9);
    }
    const MirrorReport report = takeMirrorReport();
    if (!report.failures.empty())
        std::fprintf(stderr, "bench_mirror: %zu comments could not be written\n", report.failures.size());
    std::printf("records %lld\n", static_cast<long long>(records));
    std::printf("count %lld\n", static_cast<long long>(mirror ? countComments(tree, count) : records));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    readLocalTimeZoneOnce();
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QStringList args = QCoreApplication::arguments();
    try {
        if (args.size() == 5 && args[1] == QLatin1String("make"))
            return make(args[2], args[3], args[4].toInt());
        if (args.size() == 5 && (args[1] == QLatin1String("on") || args[1] == QLatin1String("off")))
            return run(args[1] == QLatin1String("on"), args[2], args[3], args[4]);
    } catch (const AppError& e) {
        std::fprintf(stderr, "bench_mirror: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: bench_mirror make TREE CSV COUNT | bench_mirror on|off TREE CSV EMPTY\n");
    return 2;
}
