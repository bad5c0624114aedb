#include "DescriptionsBelow.h"

#include "Database.h"

namespace bw {

KeyRange keysInside(const QString& folder)
{
    QString prefix = folder;
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    return {prefix + QLatin1Char('/'), prefix + QLatin1Char('0')};
}

std::vector<KeyAndText> descriptionsBelow(Database& db, const QString& folder)
{
    const KeyRange inside = keysInside(folder);
    // A range over the index, not LIKE or GLOB: the folder's text may hold any of their pattern
    // characters.
    Statement& s = db.cached(R"(SELECT "File Name", "Description" FROM Descriptions
        WHERE ()" BW_KEY_OF("\"File Name\"") R"( = ?1 OR )" BW_KEYS_INSIDE("?2", "?3") R"()
          AND "Description" <> '' ORDER BY )" BW_KEY_OF("\"File Name\""));
    StatementReset reset(s);
    const QString self = inside.from.size() > 1 ? inside.from.chopped(1) : inside.from;
    s.bind(1, self).bind(2, inside.from).bind(3, inside.to);
    std::vector<KeyAndText> out;
    while (s.step())
        out.push_back({s.text(0), s.text(1)});
    return out;
}

} // namespace bw
