#include "FindRequest.h"

namespace bw {

FindRequest findRequestFor(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String("*.*"))
        return {QStringLiteral("*.*"), QStringLiteral("Find: All Files")};
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('.')))
        return {name, QStringLiteral("Find: Files named ") + name};
    return {QLatin1Char('*') + name + QLatin1Char('*'), QStringLiteral("Find: Files containing ") + name};
}

} // namespace bw
