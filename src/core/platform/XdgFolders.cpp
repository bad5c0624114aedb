#include "XdgFolders.h"

#include "AppError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace bw {

namespace {

QString absoluteVariable(const char* name)
{
    const QString value = QFile::decodeName(qgetenv(name));
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

QString passwordDatabaseHome()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    const int err = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (err != 0 || !found || !found->pw_dir)
        return QString();
    const QString home = QFile::decodeName(found->pw_dir);
    return QDir::isAbsolutePath(home) ? QDir::cleanPath(home) : QString();
}

QString folderBelowHome(const char* variable, const char* belowHome)
{
    const QString folder = absoluteVariable(variable);
    return folder.isEmpty() ? homeFolder() + QLatin1String(belowHome) : folder;
}

} // namespace

QString homeFolder()
{
    QString home = absoluteVariable("HOME");
    if (home.isEmpty())
        home = passwordDatabaseHome();
    if (home.isEmpty())
        throw AppError(ENOENT,
            QStringLiteral("Cannot find the home folder: HOME is not an absolute path, and the password database has "
                           "no home folder for user %1.")
                .arg(::getuid()));
    return home;
}

QString xdgDataHome()
{
    return folderBelowHome("XDG_DATA_HOME", "/.local/share");
}

QString xdgConfigHome()
{
    return folderBelowHome("XDG_CONFIG_HOME", "/.config");
}

QString xdgCacheHome()
{
    return folderBelowHome("XDG_CACHE_HOME", "/.cache");
}

QString storeCacheFile(const QString& storePath, const QString& name)
{
    const QByteArray store = QFile::encodeName(QFileInfo(storePath).absoluteFilePath());
    return xdgCacheHome() + QLatin1String("/blurbwise/") + name + QLatin1Char('-')
        + QString::fromLatin1(QCryptographicHash::hash(store, QCryptographicHash::Sha256).toHex().left(24));
}

bool writeCacheFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

} // namespace bw
