#include "DesktopActions.h"

#include "platform/ShellOpen.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>

namespace bw::DesktopActions {

bool open(const QString& path)
{
    return shellOpen(QFile::encodeName(path)) == ShellOpener::Started;
}

bool showInBrowser(const QString& words)
{
    QString program = qEnvironmentVariable("BLURBWISE_PROGRAM");
    if (program.isEmpty())
        program = QCoreApplication::applicationDirPath() + QLatin1String("/blurbwise");
    // The program takes its command line as one text; the words follow the switch as they are.
    return QProcess::startDetached(program, {QStringLiteral("//SEARCH"), words});
}

QString iconNameOf(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("folder");
    static const QMimeDatabase mimeTypes;
    const QMimeType type = mimeTypes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    // Without the shared MIME database every file is of no known type.
    return type.isValid() && !type.iconName().isEmpty() ? type.iconName() : QStringLiteral("text-x-generic");
}

} // namespace bw::DesktopActions
