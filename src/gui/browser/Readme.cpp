#include "Readme.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace bw {

namespace {
QString inFolder(const QString& folder, const char* name)
{
    return folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + QLatin1String(name);
}
} // namespace

QString readmePath(const QString& programFolder)
{
    const QString beside = inFolder(programFolder, "readme.txt");
    if (isNormalFile(beside) || QDir(programFolder).dirName() != QLatin1String("bin"))
        return beside;
    const QString shared
        = inFolder(QDir::cleanPath(programFolder + QLatin1String("/../share/blurbwise")), "readme.txt");
    return isNormalFile(shared) ? shared : beside;
}

bool isNormalFile(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace bw
