#include "PatternQuery.h"

#include "Database.h"

namespace bw {

PatternQuery::PatternQuery(Database& db, const QString& pattern)
    : m_statement(std::make_unique<Statement>(
        db, R"(SELECT "File Name", "Description", "Date Created" FROM Descriptions WHERE matches(?1, "Description"))"))
{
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

std::optional<QByteArrayView> PatternQuery::dateCreated() const
{
    if (m_statement->isNull(2))
        return std::nullopt;
    return m_statement->utf8(2);
}

} // namespace bw
