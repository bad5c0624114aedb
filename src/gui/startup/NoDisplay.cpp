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
QList<std::pair<QtMsgType, QString>>& heldMessages()
{
    static QList<std::pair<QtMsgType, QString>> held;
    return held;
}

void guardHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        // The platform plugin could not start: the display named is not there (or not ours).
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
    g_previousHandler = qInstallMessageHandler(guardHandler);
}

UnreachableDisplayGuard::~UnreachableDisplayGuard()
{
    qInstallMessageHandler(g_previousHandler);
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
