#include "Application.h"

#include "ReportError.h"
#include "qt/Accessibility.h"
#include "qt/IconAfterFirstShow.h"
#include "shell/DesktopFiles.h"

namespace bw {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("blurbwise"));
    // No display name: on X11 Qt would append it to every window title, and the boxes' titles
    // must read exactly as they are given.
    setApplicationVersion(QStringLiteral("1.0"));
    setDesktopFileName(QLatin1String(DesktopId));
    // Every window, the message boxes included, unless a window sets its own.
    new IconAfterFirstShow(this);
    installAccessibility();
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
