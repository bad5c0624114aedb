#pragma once

#include <QString>

#include <vector>

namespace bw {

class Database;
class ListRow;

// Reads every description whose text matches the pattern (PatternQuery) into rows, one each, in
// the engine's order: the key, the description and the date text, each decoded straight into the
// row's one block. A failure (an engine error, a date that is not one) is thrown with the rows read
// before it already in `rows`.
void readDescriptionRows(Database& db, const QString& pattern, std::vector<ListRow>& rows);

} // namespace bw
