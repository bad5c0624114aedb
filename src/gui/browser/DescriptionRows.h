#pragma once

#include "widgets/RowStore.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace bw {

class Database;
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

} // namespace bw
