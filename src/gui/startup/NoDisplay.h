#pragma once

#include <QString>

namespace bw {

// Whether Qt has somewhere to show windows: DISPLAY or WAYLAND_DISPLAY is set, or a platform is
// forced (QT_QPA_PLATFORM, or -platform on the command line). Without one, Qt would end the
// program with its own plugin error.
bool displayAvailable(int argc, char** argv);
// The one line printed on standard error instead.
inline constexpr const char* NoDisplayMessage
    = "blurbwise: no display to show its windows on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
      "use blurb, the command-line companion, to read and write descriptions from a terminal "
      "(blurb --help)\n";

// While it lives (around the application object's construction), a display that DISPLAY or
// WAYLAND_DISPLAY names but that cannot be reached ends the program with our own one line on
// standard error and status 1, instead of Qt's abort with its advice to reinstall. Qt's own
// warnings, and whatever the display libraries write to standard error, are held back meanwhile,
// and shown after all when the display was reached.
class UnreachableDisplayGuard {
public:
    UnreachableDisplayGuard();
    ~UnreachableDisplayGuard();
    UnreachableDisplayGuard(const UnreachableDisplayGuard&) = delete;
    UnreachableDisplayGuard& operator=(const UnreachableDisplayGuard&) = delete;
};
// The line it prints, naming the display that could not be reached.
QString unreachableDisplayMessage();

// Whether the command line is the uninstall switch, which needs no window: its one question is
// asked on the terminal instead.
bool isUninstallCommand(int argc, char** argv);
// Removes the file managers' entries as //UNINSTALL does, asking and telling on the terminal
// (standard error and standard input). Returns the exit status.
int uninstallWithoutDisplay(int argc, char** argv);

} // namespace bw
