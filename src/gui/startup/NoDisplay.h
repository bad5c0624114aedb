#pragma once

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

} // namespace bw
