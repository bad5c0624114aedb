#pragma once

#include <QString>

namespace bw {

// Puts the "Description" entry into the file managers' context menus and lists the program among
// the installed applications, all in the user's own XDG folders, pointing at the running
// executable. A file is rewritten only when its content changed. Failures to write are silent;
// other errors are reported.
void RegisterShellVerbs();
// The same for a given absolute program path.
void RegisterShellVerbs(const QString& program);

// Asks, then removes exactly what RegisterShellVerbs wrote: its files and our Thunar action,
// never a folder or another file. Both pass over a file at one of our paths that Blurbwise did not
// write (isOurDesktopFile), and read only regular files.
void UninstallShellVerbs();

} // namespace bw
