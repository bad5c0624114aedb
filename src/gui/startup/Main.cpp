#include "Main.h"

#include "browser/frmFind.h"
#include "describe/Describe.h"
#include "describe/ReportError.h"
#include "frmSplash.h"
#include "shell/ShellVerbs.h"
#include "store/Store.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <memory>

namespace bw {

QString commandLineOf(const QStringList& arguments)
{
    return arguments.mid(1).join(QLatin1Char(' '));
}

StartupMode startupModeOf(const QString& commandLine)
{
    if (commandLine.compare(QLatin1String("//UNINSTALL"), Qt::CaseInsensitive) == 0)
        return StartupMode::Uninstall;
    return commandLine.isEmpty() ? StartupMode::Browse : StartupMode::Describe;
}

QString stripSurroundingQuotes(QString commandLine)
{
    if (commandLine.startsWith(QLatin1Char('"')))
        commandLine.remove(0, 1);
    if (commandLine.endsWith(QLatin1Char('"')))
        commandLine.chop(1);
    return commandLine;
}

MainOutcome Main(const QStringList& arguments)
{
    std::unique_ptr<frmSplash> splash;
    try {
        const QString cmd = commandLineOf(arguments);
        const StartupMode mode = startupModeOf(cmd);
        if (mode == StartupMode::Uninstall) {
            UninstallShellVerbs();
            return {false, 0};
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
        } catch (...) {
            splash.reset();
            ReportError();
            return {false, 1};
        }
        splash->setWaitText(QStringLiteral("Loading Descriptions..."));

        splash.reset();
        if (mode == StartupMode::Browse) {
            auto* browser = new frmFind;
            browser->setAttribute(Qt::WA_DeleteOnClose);
            browser->Form_Load();
            RegisterShellVerbs();
            return {true, 0};
        }
        DescribePath(stripSurroundingQuotes(cmd));
        CloseStore();
        return {false, 0};
    } catch (...) {
        splash.reset();
        ReportError();
        return {false, 1};
    }
}

} // namespace bw
