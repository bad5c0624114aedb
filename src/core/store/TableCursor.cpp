#include "TableCursor.h"

#include "AppError.h"
#include "Database.h"

#include <sqlite3.h>

#include <optional>

namespace bw {

TableCursor::TableCursor(Database& db)
    : m_db(db)
{
}

int TableCursor::column(const QString& name)
{
    if (name.compare(QLatin1String(FileName), Qt::CaseInsensitive) == 0)
        return 0;
    if (name.compare(QLatin1String(Description), Qt::CaseInsensitive) == 0)
        return 1;
    if (name.compare(QLatin1String(DateCreated), Qt::CaseInsensitive) == 0)
        return 2;
    throw AppError(ErrorNumber::ItemNotFound, QStringLiteral("The table Descriptions has no field \"%1\".").arg(name));
}

void TableCursor::requireCurrent() const
{
    if (!m_hasCurrent)
        throw AppError(ErrorNumber::NoCurrentRecord, QStringLiteral("There is no current description."));
}

void TableCursor::seek(const QString& key)
{
    Statement& s = m_db.cached(
        R"(SELECT rowid, "File Name", "Description", "Date Created" FROM Descriptions WHERE "File Name" = ?1)");
    StatementReset reset(s);
    s.bind(1, key);
    m_pending = Pending::None;
    if (s.step()) {
        m_rowid = s.int64(0);
        for (int c = 0; c < 3; ++c)
            m_values[c] = s.value(c + 1);
        m_hasCurrent = true;
        m_noMatch = false;
    } else {
        m_hasCurrent = false;
        m_noMatch = true;
    }
}

QVariant TableCursor::field(const QString& name) const
{
    int c = column(name);
    requireCurrent();
    return m_values[c];
}

QString TableCursor::text(const QString& name) const
{
    QVariant v = field(name);
    if (v.isNull())
        throw AppError(ErrorNumber::InvalidUseOfNull,
            QStringLiteral("The field \"%1\" of \"%2\" holds no value.").arg(name, m_values[0].toString()));
    return v.toString();
}

void TableCursor::addNew()
{
    m_pending = Pending::AddNew;
    m_buffer = {};
    m_assigned = {};
}

void TableCursor::edit()
{
    requireCurrent();
    m_pending = Pending::Edit;
    m_buffer = m_values;
    m_assigned = {};
}

void TableCursor::setField(const QString& name, const QVariant& value)
{
    int c = column(name);
    if (m_pending == Pending::None)
        throw AppError(ErrorNumber::NoCurrentRecord,
            QStringLiteral("A field was set without starting a new or changed description."));
    m_buffer[c] = value;
    m_assigned[c] = true;
}

void TableCursor::update()
{
    if (m_pending == Pending::None)
        throw AppError(ErrorNumber::NoCurrentRecord,
            QStringLiteral("A description was stored without starting a new or changed one."));
    try {
        // One statement is atomic by itself: inside a transaction (an import's batch) it needs no
        // savepoint of its own, which would cost two more statements a record.
        std::optional<Transaction> t;
        if (!m_db.inTransaction())
            t.emplace(m_db);
        if (m_pending == Pending::AddNew) {
            Statement& s = m_db.cached(
                R"(INSERT INTO Descriptions ("File Name", "Description", "Date Created") VALUES (?1, ?2, ?3))");
            StatementReset reset(s);
            for (int c = 0; c < 3; ++c)
                s.bind(c + 1, m_buffer[c]);
            s.step();
            m_rowid = sqlite3_last_insert_rowid(m_db.handle());
        } else {
            // Only the assigned fields are written, so that a field that another copy of the program
            // changed meanwhile is not put back to what this cursor read.
            Statement& s = m_db.cached(R"(UPDATE Descriptions SET
                "File Name" = CASE WHEN ?1 THEN ?2 ELSE "File Name" END,
                "Description" = CASE WHEN ?3 THEN ?4 ELSE "Description" END,
                "Date Created" = CASE WHEN ?5 THEN ?6 ELSE "Date Created" END
                WHERE rowid = ?7)");
            StatementReset reset(s);
            for (int c = 0; c < 3; ++c) {
                s.bind(2 * c + 1, qint64(m_assigned[c]));
                s.bind(2 * c + 2, m_buffer[c]);
            }
            s.bind(7, m_rowid);
            s.step();
            if (sqlite3_changes(m_db.handle()) == 0)
                throw AppError(ErrorNumber::RecordDeleted,
                    QStringLiteral("The description of \"%1\" was deleted meanwhile.").arg(m_values[0].toString()));
        }
        if (t)
            t->commit();
    } catch (const AppError& e) {
        rethrow(e, m_buffer[0].toString());
    }
    for (int c = 0; c < 3; ++c) {
        if (m_pending == Pending::AddNew || m_assigned[c])
            m_values[c] = m_buffer[c];
    }
    m_hasCurrent = true;
    m_noMatch = false;
    m_pending = Pending::None;
}

void TableCursor::merge(const QString& key, const QVariant& description, const QVariant& date)
{
    m_pending = Pending::None;
    m_hasCurrent = false;
    m_noMatch = true;
    bool added = false;
    try {
        std::optional<Transaction> t;
        if (!m_db.inTransaction())
            t.emplace(m_db);
        Statement& s = m_db.cached(
            R"(INSERT INTO Descriptions ("File Name", "Description", "Date Created") VALUES (?1, ?2, ?3)
               ON CONFLICT ("File Name") DO UPDATE SET
                 "Description" = excluded."Description", "Date Created" = excluded."Date Created")");
        StatementReset reset(s);
        s.bind(1, key).bind(2, description).bind(3, date);
        const qint64 lastAdded = sqlite3_last_insert_rowid(m_db.handle());
        s.step();
        // Only an insertion moves the last inserted rowid; an update of a stored key leaves it.
        const qint64 rowid = sqlite3_last_insert_rowid(m_db.handle());
        if (rowid != lastAdded) {
            added = true;
            m_rowid = rowid;
            m_values = {key, description, date};
        }
        if (t)
            t->commit();
    } catch (const AppError& e) {
        rethrow(e, key);
    }
    if (added) {
        m_hasCurrent = true;
        m_noMatch = false;
    } else {
        seek(key); // the stored record, with its own letter case
    }
}

void TableCursor::rethrow(const AppError& e, const QString& key)
{
    if (e.number == SQLITE_CONSTRAINT_UNIQUE)
        throw AppError(ErrorNumber::DuplicateKey,
            QStringLiteral("A description for \"%1\" already exists; two descriptions cannot have the same "
                           "file name.")
                .arg(key));
    if (e.number == SQLITE_CONSTRAINT_CHECK || e.number == SQLITE_CONSTRAINT_NOTNULL)
        throw AppError(e.number,
            QStringLiteral("Cannot store the description of \"%1\": a file name must have 1 to 4,096 characters "
                           "and a description at most 65,536.")
                .arg(key));
    throw e;
}

void TableCursor::cancelUpdate()
{
    m_pending = Pending::None;
    m_buffer = {};
    m_assigned = {};
}

void TableCursor::deleteRecord()
{
    requireCurrent();
    Transaction t(m_db);
    Statement& s = m_db.cached("DELETE FROM Descriptions WHERE rowid = ?1");
    StatementReset reset(s);
    s.bind(1, m_rowid);
    s.step();
    t.commit();
    m_hasCurrent = false;
    m_pending = Pending::None;
}

qint64 TableCursor::recordCount() const
{
    Statement& s = m_db.cached("SELECT count(*) FROM Descriptions");
    StatementReset reset(s);
    s.step();
    return s.int64(0);
}

} // namespace bw
