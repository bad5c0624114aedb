#include "Application.h"

#include "describe/ReportError.h"

namespace bw {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("blurbwise"));
    // No display name: on X11 Qt would append it to every window title, and the boxes' titles
    // must read exactly as they are given.
    setApplicationVersion(QStringLiteral("1.0"));
    setDesktopFileName(QStringLiteral("org.blurbwise.Blurbwise"));
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportError();
        return false;
    }
}

} // namespace bw
