#include "FindRequest.h"

namespace bw {

FindRequest findRequestFor(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String("*.*"))
        return {name, QStringLiteral("*.*"), QStringLiteral("Find: All Files")};
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('.')))
        return {name, name, QStringLiteral("Find: Files named ") + name};
    return {name, QLatin1Char('*') + name + QLatin1Char('*'), QStringLiteral("Find: Files containing ") + name};
}

} // namespace bw
