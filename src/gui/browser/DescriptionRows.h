#pragma once

#include "widgets/RowSource.h"

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace bw {

class Database;
class Statement;
struct RowBatch;

// Reads every description whose text matches the pattern (PatternQuery) into rows, one each, in
// the engine's order. A row holds its key as UTF-8 and its record's rowid; the list reads its
// description and date back from the store (StoredDescriptions) when it shows them. Each date is
// read too, to be checked: a failure (an engine error, a date that is not one) is thrown with the
// rows read before it already in `rows`.
void readDescriptionRows(Database& db, const QString& pattern, RowBatch& rows);

// The cells of one description as the list shows them: the key and the description as their
// UTF-8 bytes, and the date as its fields, whose text the list makes when it shows it (a stored
// text that is not in the stored form is read as a date now; a missing one gives an empty cell).
// Throws for a date that is not one.
void writeDescriptionCells(
    RowStore::Writer& cells, QByteArrayView key, QByteArrayView description, std::optional<QByteArrayView> dateCreated);

// The browser's list reads the rows it shows from the open store, by rowid: the record that the
// rowid names, whatever was written to it since the list was filled. While the store is closed or
// lent to a long job's thread, nothing is read (the list asks again later).
class StoredDescriptions final : public RowSource {
public:
    Read read(std::int64_t id, RowStore::Writer& cells) override;
    // Ids of most of a stretch of the table are read in one pass over that stretch; ids spread
    // thinly over it one by one.
    Read readEach(const std::vector<std::int64_t>& ids, const Found& found) override;

private:
    // The usable store, or null while it is closed or lent.
    static Database* usableStore();
    static void writeCells(RowStore::Writer& cells, const Statement& row, int first);
};

} // namespace bw
