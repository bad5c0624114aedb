#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

#include <memory>

namespace bw {

class Database;
class Statement;

// A forward-only read of every description whose text matches a pattern (see PatternMatcher).
// The pattern is bound as a parameter; it never becomes part of the SQL. Columns: 0 "File Name",
// 1 "Description", 2 "Date Created". Rows come in the engine's order.
class PatternQuery {
public:
    PatternQuery(Database& db, const QString& pattern);
    ~PatternQuery();
    // Moves to the next row; false at the end.
    bool next();
    const Statement& row() const { return *m_statement; }

    // The current row's fields as stored, UTF-8, valid until the next row. A NULL date is none.
    QByteArrayView fileName() const;
    QByteArrayView description() const;
    std::optional<QByteArrayView> dateCreated() const;

private:
    std::unique_ptr<Statement> m_statement;
};

} // namespace bw
