#include "DescriptionRows.h"

#include "Database.h"

namespace bw {

DescriptionRows::DescriptionRows(std::unique_ptr<Statement> statement)
    : m_statement(std::move(statement))
{
}

DescriptionRows::DescriptionRows(DescriptionRows&&) noexcept = default;
DescriptionRows& DescriptionRows::operator=(DescriptionRows&&) noexcept = default;
DescriptionRows::~DescriptionRows() = default;

DescriptionRows DescriptionRows::all(Database& db)
{
    return DescriptionRows(
        std::make_unique<Statement>(db, R"(SELECT "File Name", "Description", "Date Created" FROM Descriptions)"));
}

DescriptionRows DescriptionRows::inside(Database& db, const QString& folder, Depth depth)
{
    QString lower = folder;
    if (!lower.endsWith(QLatin1Char('/')))
        lower += QLatin1Char('/');
    // Every key that starts with "folder/" lies between it and "folder0", '0' being the character
    // after '/', and the range runs over the key's index.
    QString upper = lower;
    upper.back() = QLatin1Char('0');
    auto statement = std::make_unique<Statement>(db,
        depth == Depth::Everything ? R"(SELECT "File Name", "Description", "Date Created" FROM Descriptions
                 WHERE "File Name" >= ?1 AND "File Name" < ?2 ORDER BY "File Name")"
                                   : R"(SELECT "File Name", "Description", "Date Created" FROM Descriptions
                 WHERE "File Name" >= ?1 AND "File Name" < ?2
                   AND instr(substr("File Name", length(?1) + 1), '/') = 0 ORDER BY "File Name")");
    statement->bind(1, lower).bind(2, upper);
    return DescriptionRows(std::move(statement));
}

bool DescriptionRows::next()
{
    return m_statement->step();
}

QByteArrayView DescriptionRows::fileName() const
{
    return m_statement->utf8(0);
}

std::optional<QByteArrayView> DescriptionRows::description() const
{
    if (m_statement->isNull(1))
        return std::nullopt;
    return m_statement->utf8(1);
}

std::optional<QByteArrayView> DescriptionRows::dateCreated() const
{
    if (m_statement->isNull(2))
        return std::nullopt;
    return m_statement->utf8(2);
}

} // namespace bw
