#pragma once

#include <QString>

#include <vector>

namespace bw {

class Database;
struct RowBatch;

// Reads every description whose text matches the pattern (PatternQuery) into rows, one each, in
// the engine's order: the key and the description as their UTF-8 bytes, and the date as its
// fields, whose text the list makes when it shows it (a stored text that is not in the stored form
// is read as a date then, and a missing one gives an empty cell). A failure (an engine error, a
// date that is not one) is thrown with the rows read before it already in `rows`.
void readDescriptionRows(Database& db, const QString& pattern, RowBatch& rows);

} // namespace bw
