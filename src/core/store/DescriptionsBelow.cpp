#include "DescriptionsBelow.h"

#include "Database.h"

namespace bw {

std::vector<KeyAndText> descriptionsBelow(Database& db, const QString& folder)
{
    QString prefix = folder;
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    // substr and a binary comparison rather than LIKE or GLOB: the folder's text may hold any of
    // their pattern characters.
    Statement& s = db.cached(R"(SELECT "File Name", "Description" FROM Descriptions
        WHERE ("File Name" = ?1 COLLATE BINARY OR substr("File Name", 1, length(?2)) = ?2 COLLATE BINARY)
          AND "Description" <> '' ORDER BY "File Name" COLLATE BINARY)");
    StatementReset reset(s);
    s.bind(1, prefix.isEmpty() ? QStringLiteral("/") : prefix).bind(2, prefix + QLatin1Char('/'));
    std::vector<KeyAndText> out;
    while (s.step())
        out.push_back({s.text(0), s.text(1)});
    return out;
}

} // namespace bw
