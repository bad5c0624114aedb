#include "XdgFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace bw {

namespace {

QString absoluteOr(QStandardPaths::StandardLocation location, const char* belowHome)
{
    const QString folder = QStandardPaths::writableLocation(location);
    return QDir::isAbsolutePath(folder) ? folder : QDir::homePath() + QLatin1String(belowHome);
}

} // namespace

QString xdgDataHome()
{
    return absoluteOr(QStandardPaths::GenericDataLocation, "/.local/share");
}

QString xdgConfigHome()
{
    return absoluteOr(QStandardPaths::GenericConfigLocation, "/.config");
}

} // namespace bw
