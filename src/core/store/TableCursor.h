#pragma once

#include <QString>
#include <QVariant>

#include <array>

namespace bw {

class Database;

// The table cursor on Descriptions through its unique index: every lookup, insertion, change and
// deletion by key goes through one of these (the store's rsDescriptions).
//
// seek() makes the record with that key (compared by the key rule, KeyRule.h) the current record, or sets
// noMatch(). addNew() or edit() start a change, setField() assigns, update() writes it in one
// transaction, cancelUpdate() drops it. A failed update() leaves the stored record as it was and
// the change pending, so that cancelUpdate() can drop it.
class TableCursor {
public:
    static constexpr const char* FileName = "File Name";
    static constexpr const char* Description = "Description";
    static constexpr const char* DateCreated = "Date Created";

    explicit TableCursor(Database& db);

    void seek(const QString& key);
    bool noMatch() const { return m_noMatch; }

    // The current record's value of a field by name: a null QVariant for a missing value.
    QVariant field(const QString& name) const;
    // The same as text; a missing value is error 94.
    QString text(const QString& name) const;

    void addNew();
    void edit();
    void setField(const QString& name, const QVariant& value);
    void update();
    void cancelUpdate();
    void deleteRecord();
    // Stores a record as an import merges it: a new key adds a record; a stored key (compared
    // by the key rule) gets this description and date and keeps its own letter case. One statement,
    // so that a batch of 100,000 records does not look each key up first. The merged record
    // becomes the current record, as after seek(). True when the key was new. Throws as update()
    // does.
    bool merge(const QString& key, const QVariant& description, const QVariant& date);

    qint64 recordCount() const;

private:
    enum class Pending { None, AddNew, Edit };
    static int column(const QString& name);
    void requireCurrent() const;

    Database& m_db;
    bool m_noMatch = true;
    bool m_hasCurrent = false;
    QString m_sought; // the key of the last seek
    qint64 m_rowid = 0;
    std::array<QVariant, 3> m_values;
    Pending m_pending = Pending::None;
    std::array<QVariant, 3> m_buffer;
    std::array<bool, 3> m_assigned{};
};

} // namespace bw
