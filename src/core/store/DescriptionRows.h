#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

namespace bw {

class Database;
class Statement;

// A forward-only read of stored descriptions, for the readers that list them whole (the command
// line's export and ls). Fields come as stored, UTF-8, valid until the next row.
class DescriptionRows {
public:
    // Every description, in the engine's order.
    static DescriptionRows all(Database& db);
    enum class Depth {
        Entries, // the folder's own entries only
        Everything, // every key below it, at any depth
    };
    // The descriptions keyed by a path inside `folder` (an absolute path, with or without its
    // trailing "/"), in key order. Keys compare case-blind, as the key's index does.
    static DescriptionRows inside(Database& db, const QString& folder, Depth depth);

    DescriptionRows(DescriptionRows&&) noexcept;
    DescriptionRows& operator=(DescriptionRows&&) noexcept;
    ~DescriptionRows();

    // Moves to the next row; false at the end.
    bool next();
    QByteArrayView fileName() const;
    // A NULL field is none.
    std::optional<QByteArrayView> description() const;
    std::optional<QByteArrayView> dateCreated() const;

private:
    explicit DescriptionRows(std::unique_ptr<Statement> statement);
    std::unique_ptr<Statement> m_statement;
};

} // namespace bw
