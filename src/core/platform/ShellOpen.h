#pragma once

#include "Seam.h"

#include <QByteArray>
#include <QString>

namespace bw {

// Opening a file or folder the way the desktop does, with the classic answer codes that the
// windows test. Paths are bytes, as the file system has them, so that names that are not valid
// UTF-8 open too; the QString forms encode with the file-name encoding.
class ShellOpener : public Seam<ShellOpener> {
public:
    enum Result : int {
        CouldNotStart = 0, // out of resources, or the application did not start
        FileNotFound = 2, // the path is missing, but its folder is there
        PathNotFound = 3, // its folder is missing too
        NoAssociation = 31, // no application is associated with the file's type
        Started = 42,
    };

    virtual ~ShellOpener() = default;
    // A folder opens in the file manager, a file in the application associated with its type.
    virtual int open(const QByteArray& path) = 0;
    // Starts the application associated with plain text, with the path as its one argument (never
    // through a shell); false when there is none or it did not start.
    virtual bool openInTextEditor(const QByteArray& path) = 0;
};

// The program installs the desktop's one at start; tests install a fake. The fallback starts
// nothing: open() gives CouldNotStart and openInTextEditor() false.
template <> ShellOpener& Seam<ShellOpener>::fallback();

// Through ShellOpener::current().

int shellOpen(const QString& path);
int shellOpen(const QByteArray& path);
bool openInTextEditor(const QString& path);
bool openInTextEditor(const QByteArray& path);

// The message for a file that the desktop could not start anything for.
QString couldNotOpenText(const QString& path);

} // namespace bw
