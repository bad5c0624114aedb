// The browser's CSV commands: the export and import entries of the options popup, and the file
// dialog they share.
#include "frmFind.h"

namespace bw {

void frmFind::setUpCsvDialog() { }

void frmFind::mnuOptionsImport_Click() { }

void frmFind::mnuOptionsExport_Click() { }

} // namespace bw
