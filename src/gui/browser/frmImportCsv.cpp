#include "frmImportCsv.h"

#include "platform/WaitCursor.h"
#include "qt/QtEventPump.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>

namespace bw {

namespace {
// The texts change at most this often; more would only cost repaints.
constexpr qint64 ProgressMilliseconds = 100;
// The bar counts in thousandths of the file.
constexpr int BarSteps = 1000;
} // namespace

frmImportCsv::frmImportCsv(QWidget* owner)
    : ProgressDialog(owner, QStringLiteral("Stop the import: what was imported so far stays"))
{
    setObjectName(QStringLiteral("frmImportCsv"));
    setWindowTitle(QStringLiteral("Import Descriptions"));
    barProgress->setRange(0, BarSteps);
}

void frmImportCsv::showProgress(const ImportProgress& progress)
{
    const QLocale locale;
    const bool dates = progress.pass == ImportProgress::Pass::Dates;
    const QString text
        = QStringLiteral("%1: %2 records read, %3 of %4")
              .arg(dates ? QStringLiteral("Reading the dates (1 of 2)") : QStringLiteral("Importing (2 of 2)"),
                  locale.toString(qlonglong(progress.records)), locale.formattedDataSize(progress.bytesRead),
                  locale.formattedDataSize(progress.fileBytes));
    lblProgress->setText(text);
    barProgress->setValue(progress.fileBytes > 0
            ? int(std::min<qint64>(BarSteps, progress.bytesRead * BarSteps / progress.fileBytes))
            : 0);
}

qsizetype frmImportCsv::run(const QString& path, const ImportedBatch& committed)
{
    showProgress({});
    show();
    Hourglass hourglass;
    QtEventPump pump;
    QElapsedTimer shown;
    shown.start();
    ImportProgress last;
    const qsizetype skipped = importDescriptions(path, committed, [&](const ImportProgress& progress) {
        if (progress.pass != last.pass || shown.elapsed() >= ProgressMilliseconds) {
            shown.restart();
            showProgress(progress);
        }
        last = progress;
        pump.pumpEvents();
        return !cancelRequested();
    });
    // The last batch's commit has just had its moment: the events run once more before the list
    // sorts, so that the two are not one long moment.
    pump.pumpEvents();
    hide();
    return skipped;
}

} // namespace bw
