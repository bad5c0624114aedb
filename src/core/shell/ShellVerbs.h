#pragma once

namespace bw {

// Puts the "Description" entry into the file managers' context menus and lists the program among
// the installed applications. Failures to write are silent; other errors are reported.
void RegisterShellVerbs();
// Asks, then removes exactly what RegisterShellVerbs wrote.
void UninstallShellVerbs();

} // namespace bw
