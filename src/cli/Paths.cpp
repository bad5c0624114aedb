#include "Paths.h"

#include "CommandLine.h"
#include "platform/PathText.h"

#include <QFile>
#include <QStringDecoder>

namespace bw::cli {

QString keyOfPathArgument(const QByteArray& argument)
{
    return describedPathOf(argument);
}

QString keyOfArgument(const QByteArray& argument)
{
    return pathTextOfBytes(argument, QStringLiteral("Cannot look up"));
}

QByteArray pathBytes(const QString& key)
{
    return key.toUtf8();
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

QString fileOfArgument(const QByteArray& argument, const QString& operation)
{
    return pathTextOfBytes(argument, operation);
}

} // namespace bw::cli
