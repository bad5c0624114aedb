#include "StoredDescriptions.h"

#include "AppError.h"
#include "browser/DescriptionRows.h"
#include "store/Database.h"
#include "store/Store.h"

#include <optional>

namespace bw {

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
