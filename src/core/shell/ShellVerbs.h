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

// Removes the entries of ours that name a program that is no longer there (its package removed,
// its folder deleted): each file exactly as a register for that program writes it, and the icons
// with the application entry. Run at every start, so that any installed copy cleans up after one
// that is gone. Silent, as a register is.
void RemoveEntriesOfMissingPrograms();

// Asks, then removes exactly what RegisterShellVerbs wrote: its files and our Thunar action,
// never a folder or another file. Both pass over a file at one of our paths that Blurbwise did not
// write (isOurDesktopFile), and read only regular files.
void UninstallShellVerbs();

} // namespace bw
