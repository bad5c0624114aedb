#include "PathRoutines.h"

#include "AppError.h"
#include "ReportError.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace bw {

QString FileNameOfPath(const QString& path)
{
    if (path == QLatin1String("/"))
        return path;
    qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString FolderOfPath(const QString& path)
{
    try {
        QString result = path;
        struct stat st;
        // A symbolic link is an entry of its folder, never the folder it points to.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            throw systemError(errno, QStringLiteral("Cannot examine"), path);
        if (!S_ISDIR(st.st_mode)) {
            qsizetype slash = result.lastIndexOf(QLatin1Char('/'));
            if (slash >= 0)
                result.truncate(slash + 1);
        }
        if (result.endsWith(QLatin1Char('/')) && result != QLatin1String("/"))
            result.chop(1);
        return result;
    } catch (...) {
        ReportError();
        return QString();
    }
}

} // namespace bw
