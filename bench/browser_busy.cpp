// bench_browser_busy delete STORE COUNT | compact STORE | missing STORE | apply STORE TREE [ticked]:
// the long store jobs of the browser and of Missing Files, through their windows.
//
// delete: opens STORE (a copy: the rows are deleted from it), shows frmFind (under whatever display
// QT_QPA_PLATFORM or DISPLAY gives), lists every description with Show All, selects the first
// COUNT rows and presses Delete, the confirmation answered Yes. compact: shows the window on STORE
// and runs the options popup's Compact Database. missing: opens Missing Files from the browser on
// STORE (a copy), whose descriptions are all of missing files, selects every row and presses
// Delete. apply: the same on a store of bench_missing_files make-moved, with TREE standing for the
// drive: presses Search, then Apply All Certain, or with "ticked" ticks every row and presses Apply
// Ticked. A timer of the window fires whenever its events
// run; the longest time between two of its firings, from the press until the job has returned, is
// the longest moment in which the window answered nothing. Prints "seconds S" (the whole job),
// "longest S" and "count N", the rows listed afterwards.
#include "TreeDrive.h"
#include "browser/frmFind.h"
#include "missing/frmMissingFiles.h"
#include "platform/LocalTimeZone.h"
#include "platform/Prompter.h"
#include "qt/Application.h"
#include "search/DriveList.h"
#include "store/Store.h"
#include "widgets/KeyCode.h"
#include "widgets/ListView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

using namespace bw;

namespace {

// Says every message on standard error and answers Yes, so that the deletion is confirmed.
class TellOnStandardError final : public Prompter {
public:
    int msgBox(const QString& text, int, const QString&) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return Yes;
    }
    QString inputBox(const QString&, const QString&, const QString&) override { return {}; }
};

// Runs job while a 0 ms timer notes every moment the window's events ran; prints the figures.
void timeJob(const std::function<void()>& job)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer answered;
    answered.setInterval(0);
    QObject::connect(&answered, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    answered.start();
    job();
    const qint64 elapsed = clock.nsecsElapsed();
    longest = std::max(longest, elapsed - last);
    answered.stop();
    std::printf("seconds %.6f\nlongest %.6f\n", double(elapsed) / 1e9, double(longest) / 1e9);
}

} // namespace

int main(int argc, char** argv)
{
    readLocalTimeZoneOnce();
    Application app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const bool deleting = args.size() == 4 && args[1] == QLatin1String("delete");
    const bool applying = (args.size() == 4 || args.size() == 5) && args[1] == QLatin1String("apply");
    const bool ticked = applying && args.size() == 5 && args[4] == QLatin1String("ticked");
    const bool missing = (args.size() == 3 && args[1] == QLatin1String("missing")) || applying;
    if (!deleting && !missing && !(args.size() == 3 && args[1] == QLatin1String("compact"))) {
        std::fprintf(stderr,
            "usage: bench_browser_busy delete STORE COUNT | compact STORE | missing STORE | apply STORE TREE "
            "[ticked]\n");
        return 2;
    }
    std::optional<TreeDrive> drive;
    if (applying) {
        drive.emplace(QFile::encodeName(QDir(args[3]).canonicalPath()));
        DriveSource::install(&*drive);
    }
    DatabasePath = args[2];
    try {
        OpenStore();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    TellOnStandardError prompter;
    Prompter::install(&prompter);

    auto* window = new frmFind();
    window->Form_Load();
    window->show();
    QCoreApplication::processEvents();
    if (deleting) {
        window->cmdSearch->click();
        const int count = std::min(args[3].toInt(), int(window->lstFound->count()));
        QAbstractItemModel* model = window->lstFound->model();
        window->lstFound->selectionModel()->select(
            QItemSelection(model->index(0, 0), model->index(count - 1, model->columnCount() - 1)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        window->lstFound->setSelectedItem(1);
        QCoreApplication::processEvents();
        timeJob([&] { window->lstFound_KeyDown(KeyCode::Delete, 0); });
    } else if (missing) {
        QElapsedTimer opening;
        opening.start();
        window->mnuOptionsMissing->trigger();
        std::fprintf(stderr, "Missing Files opened in %.3f s\n", double(opening.nsecsElapsed()) / 1e9);
        frmMissingFiles* files = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<frmMissingFiles*>(w))
                files = f;
        if (!files)
            return 1;
        if (applying) {
            files->cmdSearch->click();
            QAbstractItemModel* rows = files->lstMissing->model();
            std::fprintf(stderr, "%d rows, %s\n", rows->rowCount(), qPrintable(files->lblProgress->text()));
            for (int r = 0; ticked && r < rows->rowCount(); ++r)
                rows->setData(rows->index(r, frmMissingFiles::FileNameColumn), int(Qt::Checked), Qt::CheckStateRole);
            QCoreApplication::processEvents();
            timeJob([&] { (ticked ? files->cmdApplyTicked : files->cmdApplyCertain)->click(); });
            std::fprintf(stderr, "%s\n", qPrintable(files->lblProgress->text()));
        } else {
            files->lstMissing->selectAll();
            QCoreApplication::processEvents();
            timeJob([&] { files->cmdDelete->click(); });
        }
        std::printf("count %d\n", files->lstMissing->model()->rowCount());
        files->close();
        delete window;
        DriveSource::reset();
        CloseStore();
        return 0;
    } else {
        timeJob([&] { window->mnuOptionsCompact->trigger(); });
    }
    std::printf("count %lld\n", static_cast<long long>(window->lstFound->count()));
    delete window;
    CloseStore();
    return 0;
}
