#pragma once

#include "widgets/RowSource.h"

#include <cstdint>
#include <vector>

namespace bw {

class Database;
class Statement;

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
