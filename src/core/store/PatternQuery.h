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
// 1 "Description", 2 "Date Created", 3 the record's rowid. Rows come in the engine's order.
class PatternQuery {
public:
    // WithoutTexts reads no description out of the record (it gives none): for a list that reads
    // them back only for the rows it shows.
    enum class Texts { With, Without };
    PatternQuery(Database& db, const QString& pattern, Texts texts = Texts::With);
    ~PatternQuery();
    // Moves to the next row; false at the end.
    bool next();
    const Statement& row() const { return *m_statement; }

    // The current row's fields as stored, UTF-8, valid until the next row. A NULL date is none.
    QByteArrayView fileName() const;
    QByteArrayView description() const;
    std::optional<QByteArrayView> dateCreated() const;
    // The record's rowid, which names it for as long as it is stored.
    qint64 record() const;

private:
    std::unique_ptr<Statement> m_statement;
};

} // namespace bw
