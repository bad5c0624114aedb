#include "ShellVerbs.h"

namespace bw {

// The desktop entries are written by the desktop integration, which is not built yet.
void RegisterShellVerbs() { }

void UninstallShellVerbs() { }

} // namespace bw
