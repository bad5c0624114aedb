// bench_walk [--capped] [--threads N] [--rows FILE] [--timed RUNS] ROOT PATTERN: runs the finder's walk of ROOT
// for the wildcard PATTERN (as find -iname reads it, except that "*.*" is every name), without a
// window and without the result cap, and prints "count N", the number of rows it would list.
// Every row is kept as the window keeps it, its name and folder, and the size and time of the
// first screenful (FoundEntries::Batch rows) are fetched as the window fetches them when it paints
// them; the window fetches the others only when they are shown or sorted by. With --capped
// the cap of 10,000 rows holds, as in the window. --threads sets the walk's threads (the default
// is the program's); --rows writes every row's path, one a line in the order listed, to FILE.
// --timed walks RUNS times and prints "seconds S" for each walk alone, the span that the finder
// window's bench program times inside itself.
#include "platform/EventPump.h"
#include "platform/LocalTimeZone.h"
#include "search/FileSearch.h"
#include "search/FoundEntries.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// There are no window events: the walk only reads the clock, as it does in the window.
class NoWindowPump final : public bw::EventPump {
protected:
    int pumpNow() override { return 1; }
};

class CountingSink final : public bw::RowSink {
public:
    explicit CountingSink(std::FILE* rows)
        : m_out(rows)
    {
    }
    qsizetype rowCount() const override { return m_rows; }
    void addRow(bw::FoundRow&& row) override
    {
        ++m_rows;
        m_entries.add(row);
        if (m_out) {
            std::fwrite(row.rawFolder.constData(), 1, size_t(row.rawFolder.size()), m_out);
            if (!row.rawFolder.endsWith('/'))
                std::fputc('/', m_out);
            std::fwrite(row.rawNameView().data(), 1, size_t(row.rawNameView().size()), m_out);
            std::fputc('\n', m_out);
        }
    }
    void searching(const QString&) override { }
    // What the window fetches for the rows it paints at the end of a run.
    void shown() { m_entries.fetchNear(0); }

private:
    std::FILE* m_out;
    qsizetype m_rows = 0;
    bw::FoundEntries m_entries;
};

} // namespace

int main(int argc, char** argv)
{
    bw::readLocalTimeZoneOnce(); // as the program does
    bool capped = false;
    int threads = bw::workThreads();
    std::FILE* rows = nullptr;
    int timedRuns = 0;
    int first = 1;
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        if (std::strcmp(argv[first], "--capped") == 0) {
            capped = true;
        } else if (std::strcmp(argv[first], "--threads") == 0 && first + 1 < argc) {
            threads = std::atoi(argv[++first]);
        } else if (std::strcmp(argv[first], "--timed") == 0 && first + 1 < argc) {
            timedRuns = std::atoi(argv[++first]);
        } else if (std::strcmp(argv[first], "--rows") == 0 && first + 1 < argc) {
            rows = std::fopen(argv[++first], "w");
            if (!rows) {
                std::perror(argv[first]);
                return 1;
            }
        } else {
            break;
        }
    }
    if (argc - first != 2) {
        std::fprintf(stderr, "usage: bench_walk [--capped] [--threads N] [--rows FILE] [--timed RUNS] ROOT PATTERN\n");
        return 2;
    }
    const QString pattern = QString::fromLocal8Bit(argv[first + 1]);
    NoWindowPump pump;
    const bool stop = false;
    qsizetype listed = 0;
    qsizetype unreadable = 0;
    for (int run = 0; run < std::max(1, timedRuns); ++run) {
        CountingSink sink(run == 0 ? rows : nullptr);
        QElapsedTimer timer;
        timer.start();
        bw::FileSearch search(pattern, sink, pump, stop, capped ? bw::ResultCap : std::numeric_limits<qsizetype>::max(),
            threads, bw::FileSearch::Attributes::Later);
        search.searchDrive(QByteArray(argv[first]));
        sink.shown();
        if (timedRuns > 0)
            std::printf("seconds %.6f\n", double(timer.nsecsElapsed()) / 1e9);
        listed = sink.rowCount();
        unreadable = search.unreadableFolders();
    }
    if (rows)
        std::fclose(rows);
    std::printf("count %lld\n", static_cast<long long>(listed));
    if (unreadable > 0)
        std::fprintf(stderr, "%lld folder(s) could not be read\n", static_cast<long long>(unreadable));
    return 0;
}
