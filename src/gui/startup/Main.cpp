#include "Main.h"

#include "AppError.h"
#include "ReportError.h"
#include "browser/frmFind.h"
#include "comments/CommentMirror.h"
#include "describe/frmDescribeItems.h"
#include "flows/Describe.h"
#include "frmSplash.h"
#include "platform/PathText.h"
#include "platform/Prompter.h"
#include "shell/ShellVerbs.h"
#include "store/Store.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <cstdio>

#include <memory>

namespace bw {

QString commandLineOf(const QStringList& arguments)
{
    return arguments.mid(1).join(QLatin1Char(' '));
}

namespace {

const QLatin1String SearchSwitch("//SEARCH");
const QLatin1String LeftOutSwitch("//LEFTOUT");

// "//SEARCH" or "//SEARCH words", not "//SEARCHING".
bool startsWithSwitch(const QString& commandLine, QLatin1String name)
{
    return commandLine.startsWith(name, Qt::CaseInsensitive)
        && (commandLine.size() == name.size() || commandLine[name.size()] == QLatin1Char(' '));
}

// The names the script passes, one a line, as one argument.
QString leftOutMessage(const QString& names)
{
    if (names.isEmpty())
        return QStringLiteral("None of the selected items was described: the file manager's list of their paths does "
                              "not match them (a remote item among them, or a name with a line break that it passed "
                              "changed), so they could not be told apart.\r\rSelect them one at a time to describe "
                              "them.");
    return QStringLiteral("These selected items were left out; the others were described:\r\r%1\r\rA name with a "
                          "line break, which the file manager passed changed, could not be told apart from the "
                          "others. Select such an item alone to describe it.")
        .arg(names);
}

} // namespace

StartupMode startupModeOf(const QString& commandLine)
{
    if (commandLine.compare(QLatin1String("//UNINSTALL"), Qt::CaseInsensitive) == 0)
        return StartupMode::Uninstall;
    if (startsWithSwitch(commandLine, SearchSwitch))
        return StartupMode::Search;
    if (startsWithSwitch(commandLine, LeftOutSwitch))
        return StartupMode::LeftOut;
    return commandLine.isEmpty() ? StartupMode::Browse : StartupMode::Describe;
}

bool isManyItems(const QByteArrayList& arguments)
{
    if (arguments.size() < 2)
        return false;
    for (const QByteArray& argument : arguments) {
        if (!argument.startsWith('/'))
            return false;
    }
    // A shell split one path at its blanks, and the pieces that begin with "/" came apart too.
    return !QFileInfo::exists(QFile::decodeName(arguments.join(' ')));
}

QString searchWordsOf(const QString& commandLine)
{
    return commandLine.mid(SearchSwitch.size() + 1);
}

QByteArray stripSurroundingQuotes(QByteArray commandLine)
{
    if (commandLine.startsWith('"'))
        commandLine.remove(0, 1);
    if (commandLine.endsWith('"'))
        commandLine.chop(1);
    return commandLine;
}

QString stripSurroundingQuotes(const QString& commandLine)
{
    return QString::fromUtf8(stripSurroundingQuotes(commandLine.toUtf8()));
}

namespace {

// The command line is taken as the bytes the system passed: a name that is not UTF-8 must reach
// describedPathOf unchanged to be told apart from others.
MainOutcome runMain(const QByteArrayList& arguments)
{
    const QByteArray commandLine = arguments.join(' ');
    std::unique_ptr<frmSplash> splash;
    try {
        // Only ASCII decides the mode, so the replacement of odd bytes cannot change it.
        // A switch first: the names after //LEFTOUT may be absolute paths too.
        const StartupMode named = startupModeOf(QString::fromUtf8(commandLine));
        const StartupMode mode
            = named == StartupMode::Describe && isManyItems(arguments) ? StartupMode::DescribeMany : named;
        if (mode == StartupMode::Uninstall) {
            UninstallShellVerbs();
            return {false, 0};
        }
        if (mode == StartupMode::LeftOut) {
            const QString text = QString::fromUtf8(commandLine);
            Prompter::current().msgBox(leftOutMessage(text.mid(LeftOutSwitch.size() + 1)),
                Prompter::OkOnly | Prompter::IconExclamation, applicationTitle());
            return {false, 0};
        }
        // Entries that a copy now gone left behind, whichever way this one was started.
        RemoveEntriesOfMissingPrograms();
        // A name that would be stored under the wrong key is refused before the store is touched
        // and before anything is typed.
        const QString path
            = mode == StartupMode::Describe ? describedPathOf(stripSurroundingQuotes(commandLine)) : QString();
        QStringList paths;
        if (mode == StartupMode::DescribeMany) {
            for (const QByteArray& argument : arguments)
                paths << describedPathOf(argument);
        }

        splash = std::make_unique<frmSplash>();
        splash->Form_Load();
        QCoreApplication::processEvents();

        DatabasePath = composeDatabasePath(storeFolder(QCoreApplication::applicationDirPath()));
        if (!QFileInfo::exists(DatabasePath)) {
            CreateStore([&](const QString& text) { splash->setWaitText(text); });
        } else {
            splash->setWaitText(QStringLiteral("Loading Descriptions."));
            splash->setWaitText(QStringLiteral("Loading Descriptions.."));
        }

        try {
            OpenStore();
            resumeCommentMirror();
        } catch (...) {
            splash.reset();
            ReportError();
            return {false, 1};
        }
        splash->setWaitText(QStringLiteral("Loading Descriptions..."));
        if (const std::optional<QString>& notice = storeNetworkNotice())
            std::fprintf(stderr, "blurbwise: warning: %s\n", qUtf8Printable(*notice));
        QStringList moves;
        for (const MovedVolume& moved : storeMovedVolumes()) {
            moves << movedVolumeText(moved) + QLatin1Char('.');
            std::fprintf(stderr, "blurbwise: %s\n", qUtf8Printable(movedVolumeText(moved)));
        }

        splash.reset();
        if (mode == StartupMode::Browse || mode == StartupMode::Search) {
            auto* browser = new frmFind;
            browser->setAttribute(Qt::WA_DeleteOnClose);
            browser->Form_Load();
            if (mode == StartupMode::Search) {
                browser->txtWords->setText(searchWordsOf(QString::fromUtf8(commandLine)));
                browser->cmdSearch_Click();
            }
            // The browser still serves for searching; the user hears before the first change.
            if (const std::optional<AppError>& problem = storeWriteProblem())
                Prompter::current().msgBox(problem->text, Prompter::OkOnly | Prompter::IconExclamation, QString());
            else if (const std::optional<QString>& notice = storeNetworkNotice())
                Prompter::current().msgBox(*notice, Prompter::OkOnly | Prompter::IconExclamation, QString());
            // A drive's notes move once, so this is said once; a move that was refused is tried, and
            // said, again at the next start until the key in the way is dealt with.
            if (!moves.isEmpty())
                Prompter::current().msgBox(
                    moves.join(QLatin1Char('\r')), Prompter::OkOnly | Prompter::IconInformation, QString());
            browser->offerDriveNotes();
            RegisterShellVerbs();
            return {true, 0};
        }
        if (mode == StartupMode::DescribeMany) {
            frmDescribeItems window(paths);
            window.exec();
        } else {
            DescribePath(path);
        }
        CloseStore();
        return {false, 0};
    } catch (...) {
        splash.reset();
        ReportError();
        return {false, 1};
    }
}

} // namespace

MainOutcome Main(const QStringList& arguments)
{
    QByteArrayList bytes;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        bytes << arguments[i].toUtf8();
    return runMain(bytes);
}

MainOutcome Main(int argc, char** argv)
{
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    return runMain(arguments);
}

} // namespace bw
