#include "DescriptionRows.h"

#include "AppError.h"
#include "store/Database.h"
#include "store/PatternQuery.h"
#include "store/Store.h"
#include "store/StoredDate.h"
#include "widgets/RowStore.h"

#include <QLocale>

namespace bw {

void writeDescriptionCells(
    RowStore::Writer& cells, QByteArrayView key, QByteArrayView description, std::optional<QByteArrayView> dateCreated)
{
    // The date first: a date that is none throws before any cell is written.
    DateFields date;
    const bool stored = dateCreated && storedDateFields(*dateCreated, date);
    QString text;
    if (!stored)
        appendStoredDateText(text, dateCreated, QLocale());
    cells.text(key);
    cells.text(description);
    if (stored)
        cells.date(date);
    else
        cells.text(QStringView(text));
}

void readDescriptionRows(Database& db, const QString& pattern, RowBatch& rows)
{
    const QLocale locale;
    PatternQuery query(db, pattern, PatternQuery::Texts::Without);
    while (query.next()) {
        // Only the stored form is quick to check; another text is read as a date, which throws
        // for one that is none, as showing it would.
        const std::optional<QByteArrayView> stored = query.dateCreated();
        if (DateFields date; stored && !storedDateFields(*stored, date)) {
            QString text;
            appendStoredDateText(text, stored, locale);
        }
        rows.beginSourced(query.record()).text(query.fileName());
        rows.add();
    }
}

RowSource::Read StoredDescriptions::read(std::int64_t id, RowStore::Writer& cells)
{
    Database* db = dbDescriptions.get();
    if (!db || db->lent())
        return Read::Unavailable;
    try {
        Statement& s
            = db->cached(R"(SELECT "File Name", "Description", "Date Created" FROM Descriptions WHERE rowid = ?1)");
        StatementReset reset(s);
        s.bind(1, qint64(id));
        if (!s.step())
            return Read::Gone;
        const std::optional<QByteArrayView> date = s.isNull(2) ? std::nullopt : std::optional(s.utf8(2));
        try {
            writeDescriptionCells(cells, s.utf8(0), s.utf8(1), date);
        } catch (const AppError&) {
            // A date made no date since the list was filled shows as it is stored.
            cells.text(s.utf8(0));
            cells.text(s.utf8(1));
            cells.text(date.value_or(QByteArrayView()));
        }
        return Read::Found;
    } catch (...) {
        // A store that fails a read now (busy past the wait, or damaged) shows the rows it
        // showed; the list asks again later.
        return Read::Unavailable;
    }
}

} // namespace bw
