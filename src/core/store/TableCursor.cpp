#include "TableCursor.h"

#include "AppError.h"
#include "Database.h"
#include "DescriptionWrites.h"
#include "KeyRule.h"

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
    if (m_hasCurrent)
        return;
    // A seek that found nothing, just before a change: the usual cause is another window or copy
    // of the program, which the bare engine text would leave the user to guess.
    if (m_noMatch && !m_sought.isEmpty())
        throw AppError(ErrorNumber::NoCurrentRecord,
            QStringLiteral("There is no description of \"%1\" in the store any more: it was deleted, or given "
                           "another file name, elsewhere (in another window or copy of Blurbwise).")
                .arg(m_sought));
    throw AppError(ErrorNumber::NoCurrentRecord, QStringLiteral("There is no current description."));
}

void TableCursor::seek(const QString& key)
{
    Statement& s
        = m_db.cached(R"(SELECT rowid, "File Name", "Description", "Date Created" FROM Descriptions WHERE )" BW_KEY_OF(
            "\"File Name\"") " = " BW_KEY_OF("?1"));
    StatementReset reset(s);
    s.bind(1, key);
    m_pending = Pending::None;
    m_sought = key;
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
    if (m_pending == Pending::AddNew) {
        m_rowid = addDescription(m_db, m_buffer[0].toString(), m_buffer[1], m_buffer[2]);
    } else {
        DescriptionFields fields;
        std::optional<QVariant>* targets[] = {&fields.fileName, &fields.description, &fields.dateCreated};
        for (int c = 0; c < 3; ++c) {
            if (m_assigned[c])
                *targets[c] = m_buffer[c];
        }
        if (!changeDescription(m_db, m_rowid, m_values[0].toString(), fields))
            throw AppError(ErrorNumber::RecordDeleted,
                QStringLiteral("The description of \"%1\" was deleted meanwhile.").arg(m_values[0].toString()));
    }
    for (int c = 0; c < 3; ++c) {
        if (m_pending == Pending::AddNew || m_assigned[c])
            m_values[c] = m_buffer[c];
    }
    m_hasCurrent = true;
    m_noMatch = false;
    m_pending = Pending::None;
}

bool TableCursor::merge(const QString& key, const QVariant& description, const QVariant& date)
{
    m_pending = Pending::None;
    m_hasCurrent = false;
    m_noMatch = true;
    bool added = false;
    qint64 rowid = 0;
    const QString stored = mergeDescription(m_db, key, description, date, &added, &rowid);
    if (added) {
        m_rowid = rowid;
        m_values = {stored, description, date};
        m_hasCurrent = true;
        m_noMatch = false;
    } else {
        seek(stored);
    }
    return added;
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
    deleteDescription(m_db, m_rowid, m_values[0].toString());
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
