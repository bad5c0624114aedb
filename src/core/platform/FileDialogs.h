#pragma once

#include "Seam.h"

#include <QString>

class QObject;

namespace bw {

// The common file-dialog record: what a save or open dialog is shown with, and where it leaves the
// chosen path. Its members keep the meaning of the classic record they stand for.
struct OpenFileName {
    int structSize = 76;
    QObject* owner = nullptr; // the window the dialog is modal to
    // Pairs of description and pattern, each ended by NUL, the list by one more NUL.
    QString filter;
    int flags = 0;
    QString defaultExtension; // given to a typed name that has none
    // In: a buffer of maxFile characters. Out: the chosen path, ended by NUL; or, after
    // FnErrBufferTooSmall, the size the path needs in the first two characters (see
    // requiredFileBufferSize).
    QString file;
    int maxFile = 0;
    QString title;
};

namespace FileDialogFlag {
inline constexpr int OverwritePrompt = 0x2;
inline constexpr int HideReadOnly = 0x4;
inline constexpr int PathMustExist = 0x800;
inline constexpr int FileMustExist = 0x1000;
} // namespace FileDialogFlag

// commDlgExtendedError() after a dialog that returned false: the user cancelled, the file buffer
// was too small for the chosen name, or anything else.
inline constexpr int DialogCancelled = 0;
inline constexpr int FnErrBufferTooSmall = 0x3003;

// Save and open dialogs. Both return true with the path in dialog.file, or false; the reason for
// false is commDlgExtendedError(). The program installs the Qt dialogs; tests install a script.
class FileDialogs : public Seam<FileDialogs> {
public:
    virtual ~FileDialogs() = default;
    virtual bool getSaveFileName(OpenFileName& dialog) = 0;
    virtual bool getOpenFileName(OpenFileName& dialog) = 0;
    virtual int commDlgExtendedError() = 0;
    // A folder chosen by the user, modal to `owner`; empty when cancelled.
    virtual QString getExistingFolder(const QString& title, QObject* owner) = 0;
};

// The fallback stops the program with a message: a dialog shown before any is installed is a
// programming error.
template <> FileDialogs& Seam<FileDialogs>::fallback();

// The path in a dialog's file buffer: its text up to the terminating NUL.
QString pathInFileBuffer(const OpenFileName& dialog);
// The size that a too-small buffer needs, as the dialog leaves it in the buffer's first two
// characters: a 16-bit count, low byte first.
int requiredFileBufferSize(const OpenFileName& dialog);
// Stores that size the same way; for dialogs that report FnErrBufferTooSmall.
void setRequiredFileBufferSize(OpenFileName& dialog, int size);

// The filter entries as (description, pattern) pairs.
struct FileFilter {
    QString description;
    QString pattern;
};
QList<FileFilter> fileFilters(const OpenFileName& dialog);

} // namespace bw
