// bench_walk [--capped] ROOT PATTERN: runs the finder's walk of ROOT for the wildcard PATTERN
// (as find -iname reads it, except that "*.*" is every name), without a window and without the
// result cap, and prints "count N", the number of rows it would list. Every row gets its cells,
// as in the window, so the time is the walk's whole cost. With --capped the cap of 10,000 rows
// holds, as in the window.
#include "platform/EventPump.h"
#include "platform/LocalTimeZone.h"
#include "search/FileSearch.h"

#include <QFile>
#include <QString>

#include <cstdio>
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
    qsizetype rowCount() const override { return m_rows; }
    void addRow(bw::FoundRow&&) override { ++m_rows; }
    void searching(const QString&) override { }

private:
    qsizetype m_rows = 0;
};

} // namespace

int main(int argc, char** argv)
{
    bw::readLocalTimeZoneOnce(); // as the program does
    bool capped = false;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--capped") == 0) {
        capped = true;
        ++first;
    }
    if (argc - first != 2) {
        std::fprintf(stderr, "usage: bench_walk [--capped] ROOT PATTERN\n");
        return 2;
    }
    const QString pattern = QString::fromLocal8Bit(argv[first + 1]);
    NoWindowPump pump;
    CountingSink sink;
    const bool stop = false;
    bw::FileSearch search(pattern, sink, pump, stop, capped ? bw::ResultCap : std::numeric_limits<qsizetype>::max());
    search.searchDrive(QByteArray(argv[first]));
    std::printf("count %lld\n", static_cast<long long>(sink.rowCount()));
    if (search.unreadableFolders() > 0)
        std::fprintf(stderr, "%lld folder(s) could not be read\n", static_cast<long long>(search.unreadableFolders()));
    return 0;
}
