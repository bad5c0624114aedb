#pragma once

#include "platform/FileDialogs.h"

#include <QString>

class QObject;

namespace bw {

// The size of the file-name buffer when a window loads.
inline constexpr int InitialMaxFileNameLength = 300;

// The record that a window's CSV dialogs share (its CsvDialog), as the window fills it when it
// loads: one filter "Comma Delimited Text File (*.csv)", default extension csv, and flags that make
// the save dialog confirm a replacement and the open dialog accept only an existing file.
OpenFileName makeCsvDialog(QObject* owner);

enum class CsvDialogKind { Save, Open };

// Shows the save or open dialog under `title` through the active FileDialogs and returns the chosen
// path; an empty path when the user cancelled, the dialog failed, or it gave an empty name.
//
// Before every showing the file buffer becomes MaxFileNameLength blanks. When the chosen name does
// not fit, MaxFileNameLength takes the size the dialog asks for, "Maximum Length Exceeded" says so,
// and the dialog is shown again; the larger size stays for later dialogs of the window. Any other
// failure shows "Sorry, but an unexpected error occurred.  Please try again.".
QString showCsvDialog(CsvDialogKind kind, const QString& title, OpenFileName& CsvDialog, int& MaxFileNameLength);

} // namespace bw
