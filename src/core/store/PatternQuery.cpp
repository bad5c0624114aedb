#include "PatternQuery.h"

#include "Database.h"

#include <algorithm>

namespace bw {

namespace {

// A pattern of stars alone matches every text: the engine then passes over the comparison's call
// for each row, the bulk of a "Show All" of a million.
bool matchesEveryText(const QString& pattern)
{
    return !pattern.isEmpty() && std::all_of(pattern.begin(), pattern.end(), [](QChar c) { return c == u'*'; });
}

} // namespace

PatternQuery::PatternQuery(Database& db, const QString& pattern, Texts texts)
{
    const bool every = matchesEveryText(pattern);
    const char* sql = texts == Texts::With
        ? (every ? R"(SELECT "File Name", "Description", "Date Created", rowid FROM Descriptions
                      WHERE "Description" IS NOT NULL)"
                 : R"(SELECT "File Name", "Description", "Date Created", rowid FROM Descriptions
                      WHERE matches(?1, "Description"))")
        : (every
                ? R"(SELECT "File Name", NULL, "Date Created", rowid FROM Descriptions WHERE "Description" IS NOT NULL)"
                : R"(SELECT "File Name", NULL, "Date Created", rowid FROM Descriptions WHERE matches(?1, "Description"))");
    m_statement = std::make_unique<Statement>(db, sql);
    if (!matchesEveryText(pattern))
        m_statement->bind(1, pattern);
}

PatternQuery::~PatternQuery() = default;

bool PatternQuery::next()
{
    return m_statement->step();
}

QByteArrayView PatternQuery::fileName() const
{
    return m_statement->utf8(0);
}

QByteArrayView PatternQuery::description() const
{
    return m_statement->utf8(1);
}

qint64 PatternQuery::record() const
{
    return m_statement->int64(3);
}

std::optional<QByteArrayView> PatternQuery::dateCreated() const
{
    if (m_statement->isNull(2))
        return std::nullopt;
    return m_statement->utf8(2);
}

} // namespace bw
