#include "Paths.h"

#include "CommandLine.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace bw::cli {

QString keyOfPathArgument(const QByteArray& argument)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(QFile::decodeName(argument)));
}

QString keyOfArgument(const QByteArray& argument)
{
    return QFile::decodeName(argument);
}

void appendPathBytes(QByteArray& out, QByteArrayView storedKey)
{
    out.append(storedKey);
}

QByteArray pathBytes(const QString& key)
{
    return QFile::encodeName(key);
}

QString textOfArgument(QByteArrayView argument, const QString& what, const QString& command)
{
    if (argument.contains('\0'))
        throw UsageError{QStringLiteral("the %1 holds a NUL character").arg(what), command};
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(argument);
    if (decoder.hasError())
        throw UsageError{QStringLiteral("the %1 is not valid UTF-8 text").arg(what), command};
    return text;
}

QString fileOfArgument(const QByteArray& argument)
{
    return QFile::decodeName(argument);
}

} // namespace bw::cli
