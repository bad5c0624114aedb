/*
 * Folds keys for comparing in memory as BW_KEY_OF does in SQL; change both together, or lookups
 * and index disagree.
 */
#include "KeyRule.h"

namespace bw {

QString comparisonKey(const QString& key)
{
    if (key.startsWith(QLatin1Char('/')))
        return key;
    QString folded = key;
    for (QChar& c : folded)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return folded;
}

bool sameKey(const QString& a, const QString& b)
{
    return comparisonKey(a) == comparisonKey(b);
}

} // namespace bw
