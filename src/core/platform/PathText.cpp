#include "PathText.h"

#include "AppError.h"
#include "text/Utf8.h"

#include <QStringList>

#include <climits>
#include <cstring>

#include <cerrno>
#include <unistd.h>

namespace bw {

QString FileNameOfPath(const QString& path)
{
    if (path == QLatin1String("/"))
        return path;
    qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString printablePath(const QByteArray& path)
{
    QString shown;
    shown.reserve(path.size());
    qsizetype i = 0;
    while (i < path.size()) {
        const qsizetype at = i;
        const char32_t c = utf8::decode(path, i);
        // A byte that starts no valid sequence decodes alone; a real U+FFFD takes three.
        if (c == 0xFFFD && i - at == 1)
            shown += QStringLiteral("\\x%1").arg(uint(uchar(path[at])), 2, 16, QLatin1Char('0'));
        else
            shown += QString::fromUcs4(&c, 1);
    }
    return shown;
}

QString pathTextOfBytes(const QByteArray& path, const QString& operation)
{
    if (!path.isValidUtf8()) {
        throw AppError(EILSEQ,
            QStringLiteral("%1 %2: the name is not valid UTF-8 text, and a description is kept under a name of "
                           "text. Rename it with valid characters, then try again.")
                .arg(operation, printablePath(path)));
    }
    return QString::fromUtf8(path);
}

QString absoluteCleanPath(const QString& path, const QString& workingFolder)
{
    // QDir::cleanPath keeps "/.." as it is, where the system reads it as "/".
    const QString whole = path.startsWith(QLatin1Char('/')) ? path : workingFolder + QLatin1Char('/') + path;
    QStringList parts;
    for (const QStringView part : QStringView(whole).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << part.toString();
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

QString describedPathOf(const QByteArray& argument, const QByteArray& workingFolder)
{
    static const QString Operation = QStringLiteral("Cannot describe");
    const QString path = pathTextOfBytes(argument, Operation);
    if (path.isEmpty())
        throw AppError(EINVAL, QStringLiteral("Cannot describe an empty path: no file or folder was named."));
    if (path.startsWith(QLatin1Char('/')))
        return absoluteCleanPath(path, QString());
    QByteArray folder = workingFolder;
    if (folder.isEmpty()) {
        char buffer[PATH_MAX];
        if (!::getcwd(buffer, sizeof buffer)) {
            const int err = errno;
            throw AppError(err,
                QStringLiteral("Cannot describe %1: the working folder cannot be read (%2)")
                    .arg(path, QString::fromLocal8Bit(strerror(err))));
        }
        folder = buffer;
    }
    return absoluteCleanPath(path, pathTextOfBytes(folder, QStringLiteral("Cannot describe %1 in").arg(path)));
}

} // namespace bw
