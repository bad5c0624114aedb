/*
 * Reads descriptions a row at a time from a running SELECT. The object owns its statement, so the
 * Database must outlive it. Every query selects file name, description and date in that order,
 * which the field readers rely on, and they may be called only after next() has returned true.
 */
#include "DescriptionRows.h"

#include "Database.h"
#include "DescriptionsBelow.h"

namespace bw {

DescriptionRows::DescriptionRows(std::unique_ptr<Statement> statement)
    : m_statement(std::move(statement))
{
}

// Defaulted here, where Statement is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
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
    // Inside a folder as every command takes it (DescriptionsBelow.h), over the key's index.
    const KeyRange inside = keysInside(folder);
    // For Entries, substr() drops as many characters as ?1 has, and a "/" in the rest means a
    // deeper key. With ?1 as "/a/", "/a/b" leaves "b" and stays, while "/a/b/c" leaves "b/c" and
    // is passed over.
    auto statement = std::make_unique<Statement>(db,
        depth == Depth::Everything ? R"(SELECT "File Name", "Description", "Date Created" FROM Descriptions
                 WHERE )" BW_KEYS_INSIDE("?1", "?2") " ORDER BY " BW_KEY_OF("\"File Name\"")
                                   : R"(SELECT "File Name", "Description", "Date Created" FROM Descriptions
                 WHERE )" BW_KEYS_INSIDE("?1", "?2") R"(
                   AND instr(substr("File Name", length(?1) + 1), '/') = 0 ORDER BY )" BW_KEY_OF("\"File Name\""));
    statement->bind(1, inside.from).bind(2, inside.to);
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
    // Tested first, so that a NULL stays distinct from an empty text.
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
