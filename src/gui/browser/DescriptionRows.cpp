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

Database* StoredDescriptions::usableStore()
{
    Database* db = dbDescriptions.get();
    return db && !db->lent() ? db : nullptr;
}

// The columns from `first` on: "File Name", "Description", "Date Created".
void StoredDescriptions::writeCells(RowStore::Writer& cells, const Statement& row, int first)
{
    const std::optional<QByteArrayView> date
        = row.isNull(first + 2) ? std::nullopt : std::optional(row.utf8(first + 2));
    try {
        writeDescriptionCells(cells, row.utf8(first), row.utf8(first + 1), date);
    } catch (const AppError&) {
        // A date made no date since the list was filled shows as it is stored.
        cells.text(row.utf8(first));
        cells.text(row.utf8(first + 1));
        cells.text(date.value_or(QByteArrayView()));
    }
}

RowSource::Read StoredDescriptions::read(std::int64_t id, RowStore::Writer& cells)
{
    Database* db = usableStore();
    if (!db)
        return Read::Unavailable;
    try {
        Statement& s
            = db->cached(R"(SELECT "File Name", "Description", "Date Created" FROM Descriptions WHERE rowid = ?1)");
        StatementReset reset(s);
        s.bind(1, qint64(id));
        if (!s.step())
            return Read::Gone;
        writeCells(cells, s, 0);
        return Read::Found;
    } catch (...) {
        // A store that fails a read now (busy past the wait, or damaged) shows the rows it
        // showed; the list asks again later.
        return Read::Unavailable;
    }
}

RowSource::Read StoredDescriptions::readEach(const std::vector<std::int64_t>& ids, const Found& found)
{
    // A look-up costs about as much as passing over four rows (measured on a million).
    constexpr std::int64_t PassedPerLookUp = 4;
    Database* db = usableStore();
    if (!db)
        return Read::Unavailable;
    if (ids.empty() || std::int64_t(ids.size()) * PassedPerLookUp < ids.back() - ids.front()) {
        try {
            // One read of the store for all the look-ups, held by a statement left on its first
            // row: each look-up alone would take and give back the file's lock, which costs more
            // than the look-up.
            Statement held(*db, "SELECT 1 FROM Descriptions");
            held.step();
            return RowSource::readEach(ids, found);
        } catch (...) {
            return Read::Unavailable;
        }
    }
    try {
        Statement& s = db->cached(R"(SELECT rowid, "File Name", "Description", "Date Created" FROM Descriptions
            WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid)");
        StatementReset reset(s);
        s.bind(1, qint64(ids.front())).bind(2, qint64(ids.back()));
        RowStore cells;
        size_t i = 0;
        while (i < ids.size() && s.step()) {
            const std::int64_t id = s.int64(0);
            // Ids passed over are of records gone since.
            while (i < ids.size() && ids[i] < id)
                ++i;
            if (i == ids.size() || ids[i] != id)
                continue;
            cells.clear();
            writeCells(cells.begin(), s, 1);
            found(i, cells, cells.add());
            ++i;
        }
        return Read::Found;
    } catch (...) {
        return Read::Unavailable;
    }
}

} // namespace bw
