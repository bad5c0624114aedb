#pragma once

#include "platform/ShellOpen.h"

namespace bw {

// Opens paths with the desktop's own associations (the freedesktop.org MIME-apps lists and
// desktop entries, as file managers read them), through GIO: the content type of the file, the
// default application for it, and a launch that hands the path as one argument, without a shell.
// GIO is used rather than QDesktopServices because it tells "no application for this type" apart
// from a failed start, and takes the path as bytes, so that names that are not UTF-8 open too.
class DesktopShellOpener final : public ShellOpener {
public:
    int open(const QByteArray& path) override;
    bool openInTextEditor(const QByteArray& path) override;
};

} // namespace bw
