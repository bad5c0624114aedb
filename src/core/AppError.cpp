#include "AppError.h"

#include <cstring>

namespace bw {

const char* AppError::what() const noexcept
{
    if (m_what.isEmpty())
        m_what = (QString::number(number) + QLatin1String(": ") + text).toUtf8();
    return m_what.constData();
}

AppError systemError(int errnum, const QString& operation, const QString& path)
{
    return AppError(errnum, QStringLiteral("%1 %2: %3").arg(operation, path, QString::fromLocal8Bit(strerror(errnum))));
}

} // namespace bw
