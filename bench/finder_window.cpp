// bench_finder_window ROOT PATTERN: times the finder's walk through its window on ROOT.
//
// Shows frmFindFiles (under whatever display QT_QPA_PLATFORM or DISPLAY gives) with ROOT as its
// only drive, types PATTERN (a name with a "*" or a "." is its own pattern, as the window reads
// it) and presses "Find Now" BENCH_RUNS times (default 3). Each run is timed from the press until
// the run has returned and the window has painted its rows, with the window's event pump, its
// rows and its status line, and printed as "seconds S"; then "count N", the rows listed. A box the
// window shows (the list is full) is answered OK and its text said on standard error.
#include "finder/frmFindFiles.h"
#include "platform/LocalTimeZone.h"
#include "platform/Prompter.h"
#include "qt/Application.h"
#include "search/DriveList.h"
#include "widgets/ListView.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

using namespace bw;

namespace {

class OneDrive final : public DriveSource {
public:
    explicit OneDrive(const QByteArray& root)
    {
        m_list.entries.push_back({QFile::decodeName(root) + QLatin1String(" [bench]"), root, true});
        m_list.homeIndex = 0;
    }
    DriveList driveList() override { return m_list; }

private:
    DriveList m_list;
};

class TellOnStandardError final : public Prompter {
public:
    int msgBox(const QString& text, int, const QString&) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return Ok;
    }
    QString inputBox(const QString&, const QString&, const QString&) override { return {}; }
};

} // namespace

int main(int argc, char** argv)
{
    readLocalTimeZoneOnce();
    Application app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_finder_window ROOT PATTERN\n");
        return 2;
    }
    OneDrive drive{QByteArray(argv[1])};
    DriveSource::install(&drive);
    TellOnStandardError prompter;
    Prompter::install(&prompter);
    const int runs = qEnvironmentVariableIsSet("BENCH_RUNS") ? qEnvironmentVariableIntValue("BENCH_RUNS") : 3;

    auto* window = new frmFindFiles();
    window->Form_Load();
    for (int r = 0; r < runs; ++r) {
        window->txtName->setText(QString::fromLocal8Bit(argv[2]));
        QElapsedTimer timer;
        timer.start();
        window->cmdFind->click();
        window->lstResult->viewport()->repaint();
        const qint64 elapsed = timer.nsecsElapsed();
        QCoreApplication::processEvents();
        std::printf("seconds %.6f\n", double(elapsed) / 1e9);
    }
    std::printf("count %lld\n", static_cast<long long>(window->lstResult->count()));
    delete window;
    DriveSource::reset();
    Prompter::reset();
    return 0;
}
