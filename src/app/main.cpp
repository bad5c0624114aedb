#include "startup/Main.h"
#include "DesktopShellOpener.h"
#include "FontConfigWarmUp.h"
#include "comments/CommentMirror.h"
#include "platform/LocalTimeZone.h"
#include "qt/Application.h"
#include "qt/QtFileDialogs.h"
#include "qt/QtPrompter.h"
#include "qt/QtWaitCursor.h"
#include "startup/NoDisplay.h"

#include <cstdio>
#include <optional>

int main(int argc, char** argv)
{
    if (!bw::displayAvailable(argc, argv)) {
        // Over ssh, say, the entries that a desktop session registered can still be removed.
        if (bw::isUninstallCommand(argc, argv))
            return bw::uninstallWithoutDisplay(argc, argv);
        std::fputs(bw::NoDisplayMessage, stderr);
        return 1;
    }
    bw::FontConfigWarmUp fonts;
    bw::readLocalTimeZoneOnce();
    std::optional<bw::UnreachableDisplayGuard> guard(std::in_place);
    bw::Application app(argc, argv);
    guard.reset();
    fonts.wait();
    bw::QtPrompter prompter;
    bw::Prompter::install(&prompter);
    bw::QtWaitCursor waitCursor;
    bw::WaitCursor::install(&waitCursor);
    bw::QtFileDialogs fileDialogs;
    bw::FileDialogs::install(&fileDialogs);
    bw::DesktopShellOpener shellOpener;
    bw::ShellOpener::install(&shellOpener);

    bw::installCommentMirror();

    const bw::MainOutcome outcome = bw::Main(argc, argv);
    const int status = outcome.runEventLoop ? app.exec() : outcome.exitCode;
    bw::flushCommentMirror();
    return status;
}
