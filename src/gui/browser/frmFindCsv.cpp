// The browser's CSV commands: the export and import entries of the options popup, and the file
// dialog they share.
#include "frmFind.h"

#include "ReportError.h"
#include "browser/ListUpdate.h"
#include "exchange/CsvFileDialog.h"
#include "exchange/CsvImport.h"
#include "exchange/CsvWriter.h"
#include "platform/WaitCursor.h"
#include "widgets/ListView.h"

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
        Hourglass hourglass;
        ListUpdate list(*lstFound);
        importDescriptions(path, [&](const std::vector<ImportedDescription>& batch) { list.merge(batch); });
    } catch (...) {
        ReportError();
        return;
    }
    setCountCaption();
}

void frmFind::mnuOptionsExport_Click()
{
    try {
        std::vector<CsvRecord> rows;
        auto collect = [&](qsizetype i) {
            rows.push_back({lstFound->text(i), lstFound->subItem(i, 1), lstFound->subItem(i, 2)});
        };
        for (qsizetype i : lstFound->selectedRows())
            collect(i);
        QString title = QStringLiteral("Export Selected Descriptions");
        if (rows.empty()) {
            title = QStringLiteral("Export All Descriptions");
            rows.reserve(size_t(lstFound->count()));
            for (qsizetype i = 1; i <= lstFound->count(); ++i)
                collect(i);
        }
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
