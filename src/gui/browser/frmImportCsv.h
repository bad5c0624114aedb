#pragma once

#include "exchange/CsvImport.h"
#include "widgets/ProgressDialog.h"

namespace bw {

// The progress of the browser's CSV import: which reading of the file, the records read, the bytes
// of the file read so far of its size, and Cancel. The import runs on the window thread while this
// dialog is shown, letting every window's events run between records, so that nothing freezes.
// It is modal to the whole program: the import's batch is an open transaction while events run,
// and a write from another window would join it and go with it on a cancel.
//
// Cancel (or closing the dialog) ends the import at the next record: while the dates are read
// nothing is imported; during the merge, the batches committed so far stay in the store and the
// list, and the batch under way is rolled back whole.
class frmImportCsv : public ProgressDialog {
    Q_OBJECT
public:
    explicit frmImportCsv(QWidget* owner);

    // Imports the file at path; `committed` receives each committed batch. Returns the records
    // skipped for an empty field; errors are AppError, as importDescriptions throws them.
    qsizetype run(const QString& path, const ImportedBatch& committed);
    bool cancelled() const { return cancelRequested(); }

private:
    void showProgress(const ImportProgress& progress);
};

} // namespace bw
