// bench_search_fill STORE [WORDS]: times the browser's search and fill of lstFound on STORE.
//
// Opens the store as the program does, shows frmFind (under whatever display QT_QPA_PLATFORM or
// DISPLAY gives: offscreen or Xvfb), types WORDS (default: none, which is "Show All") and presses
// the search button BENCH_RUNS times (default 3). Each run is timed from the press until the list
// holds its rows and the window has painted them, and printed as "seconds S"; then "count N",
// the rows listed, for bench/run to compare with the sqlite3 shell's count. With BENCH_SORT=N, the
// list is then sorted by its column N (1-based) as a click on its header does, and that is timed
// too: "sort seconds S".
#include "browser/frmFind.h"
#include "platform/LocalTimeZone.h"
#include "qt/Application.h"
#include "store/Store.h"
#include "widgets/ListView.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

using namespace bw;

int main(int argc, char** argv)
{
    readLocalTimeZoneOnce();
    Application app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: bench_search_fill STORE [WORDS]\n");
        return 2;
    }
    DatabasePath = args[1];
    try {
        OpenStore();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const int runs = qEnvironmentVariableIsSet("BENCH_RUNS") ? qEnvironmentVariableIntValue("BENCH_RUNS") : 3;

    frmFind form;
    form.Form_Load();
    form.txtWords->setText(args.size() == 3 ? args[2] : QString());
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        form.cmdSearch->click();
        // Painted at once: the view lays its rows out in its paint.
        form.lstFound->viewport()->repaint();
        const qint64 elapsed = timer.nsecsElapsed();
        QCoreApplication::processEvents();
        std::printf("seconds %.6f\n", double(elapsed) / 1e9);
    }
    if (const int column = qEnvironmentVariableIntValue("BENCH_SORT"); column > 0) {
        QElapsedTimer timer;
        timer.start();
        form.lstFound->sortOnColumnClick(column);
        form.lstFound->viewport()->repaint();
        std::printf("sort seconds %.6f\n", double(timer.nsecsElapsed()) / 1e9);
    }
    std::printf("count %lld\n", static_cast<long long>(form.lstFound->count()));
    CloseStore();
    return 0;
}
