// bench_csv: the CSV export and import of many descriptions.
//
//   bench_csv [COUNT [distinct]]  makes COUNT rows (100,000), exports, reads and imports them in a
//                                 temporary folder, and times the sqlite3 shell's .import of the same
//                                 file beside ours. With "distinct" every date has its own time of
//                                 day (the slowest case for reading dates); otherwise dates fall at
//                                 midnight on 400 days, as the describe dialogs store them.
//   bench_csv export STORE CSV    writes every description of STORE as the list shows it to CSV.
//   bench_csv import CSV STORE    merges CSV into STORE.
// The last two print the number of records, for a runner that times them beside a peer.
#include "AppError.h"
#include "exchange/CsvImport.h"
#include "exchange/CsvReader.h"
#include "exchange/CsvWriter.h"
#include "platform/LocalTimeZone.h"
#include "store/Database.h"
#include "store/Store.h"
#include "store/StoredDate.h"
#include "text/DateText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace bw;

namespace {

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int exportStore(const QString& store, const QString& csv)
{
    DatabasePath = store;
    OpenStore();
    std::vector<CsvRecord> rows;
    Statement& s = dbDescriptions->cached(R"(SELECT "File Name", "Description", "Date Created" FROM Descriptions)");
    while (s.step())
        rows.push_back({s.text(0), s.text(1), storedDateText(s.value(2))});
    s.reset();
    writeCsvFile(csv, rows);
    CloseStore();
    std::printf("%zu\n", rows.size());
    return 0;
}

int importFile(const QString& csv, const QString& store)
{
    DatabasePath = store;
    OpenStore();
    size_t merged = 0;
    importDescriptionsCounting(csv, [&](qsizetype added, qsizetype changed) { merged += size_t(added + changed); });
    CloseStore();
    std::printf("%zu\n", merged);
    return 0;
}

int main(int argc, char** argv)
{
    readLocalTimeZoneOnce(); // as the program does
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QStringList args = QCoreApplication::arguments();
    try {
        if (args.size() == 4 && args[1] == QLatin1String("export"))
            return exportStore(args[2], args[3]);
        if (args.size() == 4 && args[1] == QLatin1String("import"))
            return importFile(args[2], args[3]);
    } catch (const AppError& e) {
        std::fprintf(stderr, "bench_csv: %s\n", e.what());
        return 1;
    }
    const int count = argc > 1 ? atoi(argv[1]) : 100000;
    const bool distinct = argc > 2 && QByteArray(argv[2]) == "distinct";
    QTemporaryDir dir;
    qputenv("BLURBWISE_HOME", QFile::encodeName(dir.path()));
    DatabasePath = composeDatabasePath(dir.path());
    CreateStore();
    OpenStore();

    // The listed rows, as the browser's list holds them: key, description, date text.
    std::vector<CsvRecord> rows;
    rows.reserve(count);
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0));
    for (int i = 0; i < count; ++i) {
        const QDateTime date = distinct ? start.addSecs(qint64(i) * 4099) : start.addDays(i % 400);
        rows.push_back({QStringLiteral("/home/ann/Documents/Projects/report %1.odt").arg(i),
            QStringLiteral("Quarterly report %1, \"final\" draft, reviewed by the team").arg(i),
            generalDateText(date)});
    }
    const QString csv = dir.filePath("descriptions.csv");

    QElapsedTimer t;
    t.start();
    writeCsvFile(csv, rows);
    const double exportMs = ms(t);

    t.start();
    {
        QFile f(csv);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        CsvReader reader{QByteArrayView(bytes)};
        CsvReader::Record r;
        int n = 0;
        while (reader.next(r))
            n += r.complete();
        if (n != count)
            std::fprintf(stderr, "read %d of %d records\n", n, count);
    }
    const double readMs = ms(t);

    t.start();
    size_t merged = 0;
    importDescriptions(csv, [&](const std::vector<ImportedDescription>& batch) { merged += batch.size(); });
    const double importMs = ms(t);
    if (merged != size_t(count))
        std::fprintf(stderr, "merged %zu of %d records\n", merged, count);

    t.start();
    importDescriptions(csv, {});
    const double reimportMs = ms(t);
    CloseStore();

    // The peer: the sqlite3 shell reads the same file into an empty store of the same schema (the
    // unique case-blind index included), in one transaction and with no lookups of its own.
    DatabasePath = composeDatabasePath(dir.filePath("peer"));
    QDir().mkpath(dir.filePath("peer"));
    CreateStore();
    const QString peerStore = DatabasePath;
    t.start();
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"),
        {peerStore, QStringLiteral(".mode csv"), QStringLiteral(".import %1 Descriptions").arg(csv)});
    shell.waitForFinished(-1);
    const double peerMs = ms(t);

    std::printf(
        "%d records, %s dates, %.1f MB\n", count, distinct ? "distinct" : "day-only", double(QFile(csv).size()) / 1e6);
    std::printf("export               %8.1f ms\n", exportMs);
    std::printf("read fields only     %8.1f ms\n", readMs);
    std::printf("import, new keys     %8.1f ms\n", importMs);
    std::printf("import, known keys   %8.1f ms\n", reimportMs);
    std::printf("sqlite3 .import      %8.1f ms%s\n", peerMs, shell.exitCode() ? " (failed)" : "");
    std::printf("import / sqlite3     %8.2f\n", importMs / peerMs);
    return 0;
}
