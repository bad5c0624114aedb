#include "NoDisplay.h"

#include "platform/Prompter.h"
#include "shell/ShellVerbs.h"
#include "startup/Main.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <QList>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace bw {

bool displayAvailable(int argc, char** argv)
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return false;
}

namespace {

QtMessageHandler g_previousHandler = nullptr;
// Libraries below Qt (libwayland-client, libxcb) write to standard error themselves, past Qt's
// message handler: while the guard lives, file 2 is a memory file, and the real standard error
// waits in g_savedStandardError.
int g_savedStandardError = -1;
int g_heldStandardError = -1;

void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0)
            return;
        data += written;
        size -= static_cast<size_t>(written);
    }
}

void holdStandardError()
{
    std::fflush(stderr);
    g_heldStandardError = ::memfd_create("blurbwise-startup-stderr", MFD_CLOEXEC);
    g_savedStandardError = g_heldStandardError < 0 ? -1 : ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (g_savedStandardError < 0 || ::dup2(g_heldStandardError, STDERR_FILENO) < 0) {
        if (g_heldStandardError >= 0)
            ::close(g_heldStandardError);
        if (g_savedStandardError >= 0)
            ::close(g_savedStandardError);
        g_heldStandardError = g_savedStandardError = -1;
    }
}

// Puts the real standard error back; what was written meanwhile is shown there when kept.
void releaseStandardError(bool showHeld)
{
    if (g_savedStandardError < 0)
        return;
    std::fflush(stderr);
    ::dup2(g_savedStandardError, STDERR_FILENO);
    ::close(g_savedStandardError);
    g_savedStandardError = -1;
    if (showHeld) {
        char buffer[4096];
        ssize_t size;
        off_t offset = 0;
        while ((size = ::pread(g_heldStandardError, buffer, sizeof buffer, offset)) > 0) {
            writeAll(STDERR_FILENO, buffer, static_cast<size_t>(size));
            offset += size;
        }
    }
    ::close(g_heldStandardError);
    g_heldStandardError = -1;
}
QList<std::pair<QtMsgType, QString>>& heldMessages()
{
    static QList<std::pair<QtMsgType, QString>> held;
    return held;
}

void guardHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        // The platform plugin could not start: the display named is not there (or not ours).
        releaseStandardError(false);
        std::fputs(qUtf8Printable(unreachableDisplayMessage()), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    Q_UNUSED(context);
    heldMessages().append({type, message});
}

// A box's text on standard error; a question answered on standard input, where anything but
// "y" or "yes" (and the end of the input) is the default button's answer, No.
class TerminalPrompter final : public Prompter {
public:
    int msgBox(const QString& text, int flags, const QString& title) override
    {
        QString shown = text;
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        std::fprintf(
            stderr, "%s: %s\n", qUtf8Printable(title.isEmpty() ? applicationTitle() : title), qUtf8Printable(shown));
        if ((flags & ButtonMask) != YesNo)
            return Ok;
        std::fputs("[y/N] ", stderr);
        char line[64] = {};
        if (!std::fgets(line, sizeof line, stdin))
            return No;
        const QString answer = QString::fromLocal8Bit(line).trimmed().toLower();
        return answer == QLatin1String("y") || answer == QLatin1String("yes") ? Yes : No;
    }
    QString inputBox(const QString&, const QString&, const QString&) override { return QString(); }
};

} // namespace

QString unreachableDisplayMessage()
{
    QStringList named;
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        if (!qEnvironmentVariableIsEmpty(variable))
            named << QStringLiteral("%1=%2").arg(QLatin1String(variable), qEnvironmentVariable(variable));
    }
    return QStringLiteral("blurbwise: cannot reach the display to show its windows on (%1); "
                          "use blurb, the command-line companion, to read and write descriptions from a terminal "
                          "(blurb --help)\n")
        .arg(named.isEmpty() ? QStringLiteral("QT_QPA_PLATFORM=") + qEnvironmentVariable("QT_QPA_PLATFORM")
                             : named.join(QLatin1String(", ")));
}

UnreachableDisplayGuard::UnreachableDisplayGuard()
{
    heldMessages().clear();
    holdStandardError();
    g_previousHandler = qInstallMessageHandler(guardHandler);
}

UnreachableDisplayGuard::~UnreachableDisplayGuard()
{
    qInstallMessageHandler(g_previousHandler);
    releaseStandardError(true);
    // The display was reached: what Qt said on the way is shown as it would have been.
    const QMessageLogContext context;
    for (const auto& [type, message] : heldMessages()) {
        if (g_previousHandler)
            g_previousHandler(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    }
    heldMessages().clear();
}

bool isUninstallCommand(int argc, char** argv)
{
    QByteArray commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + QByteArray(argv[i]);
    return startupModeOf(QString::fromLocal8Bit(commandLine)) == StartupMode::Uninstall;
}

int uninstallWithoutDisplay(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TerminalPrompter prompter;
    Prompter::install(&prompter);
    UninstallShellVerbs();
    Prompter::reset();
    return 0;
}

} // namespace bw
