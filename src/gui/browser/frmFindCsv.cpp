// The browser's CSV commands: the export and import entries of the options popup, and the file
// dialog they share.
#include "frmFind.h"

#include "ReportError.h"
#include "browser/ListUpdate.h"
#include "browser/frmImportCsv.h"
#include "exchange/CsvFileDialog.h"
#include "exchange/CsvImport.h"
#include "exchange/CsvWriter.h"
#include "platform/Prompter.h"
#include "platform/WaitCursor.h"
#include "widgets/ListView.h"

#include <numeric>

namespace bw {

void frmFind::setUpCsvDialog()
{
    CsvDialog = makeCsvDialog(this);
    MaxFileNameLength = InitialMaxFileNameLength;
}

void frmFind::mnuOptionsImport_Click()
{
    try {
        const QString path
            = showCsvDialog(CsvDialogKind::Open, QStringLiteral("Import Descriptions"), CsvDialog, MaxFileNameLength);
        if (path.isEmpty())
            return;
        frmImportCsv progress(this);
        qsizetype kept = 0;
        {
            ListUpdate list(*lstFound);
            progress.run(path, [&](const std::vector<ImportedDescription>& batch) {
                list.merge(batch);
                kept += qsizetype(batch.size());
            });
        }
        setCountCaption();
        if (progress.cancelled())
            Prompter::current().msgBox(
                QStringLiteral("The import of %1 was cancelled. The %2 description(s) imported before the cancel are "
                               "kept; nothing after them was imported.")
                    .arg(path)
                    .arg(kept),
                Prompter::OkOnly | Prompter::IconInformation, QStringLiteral("Import Descriptions"));
    } catch (...) {
        ReportError();
    }
}

void frmFind::mnuOptionsExport_Click()
{
    try {
        std::vector<qsizetype> listed = lstFound->selectedRows();
        QString title = QStringLiteral("Export Selected Descriptions");
        if (listed.empty()) {
            title = QStringLiteral("Export All Descriptions");
            listed.resize(size_t(lstFound->count()));
            std::iota(listed.begin(), listed.end(), 1);
        }
        std::vector<CsvRecord> rows;
        rows.reserve(listed.size());
        for (QStringList& cells : lstFound->rowCells(listed))
            rows.push_back({cells.value(0), cells.value(1), cells.value(2)});
        const QString path = showCsvDialog(CsvDialogKind::Save, title, CsvDialog, MaxFileNameLength);
        if (path.isEmpty())
            return;
        Hourglass hourglass;
        writeCsvFile(path, rows);
    } catch (...) {
        ReportError();
    }
}

} // namespace bw
