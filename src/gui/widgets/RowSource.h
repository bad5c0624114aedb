#pragma once

#include "RowStore.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace bw {

// Where the cells of a list's sourced rows are kept (ListView::setRowSource): the list holds a
// row's first cell and its source id, and reads the rest back from here for the rows it shows,
// sorts or exports. A list of a million rows then costs little more than their first cells.
class RowSource {
public:
    virtual ~RowSource() = default;
    enum class Read {
        Found, // the cells are written
        Gone, // no record has this id any more
        Unavailable, // the source cannot be read now (another thread holds it); ask again later
    };
    // Writes every cell of the record `id`, the first one included, into `cells`, as the list
    // shows them. Must not throw: a failure is Unavailable.
    virtual Read read(std::int64_t id, RowStore::Writer& cells) = 0;
    // The records of many ids at once (a sort of the whole list), ids ascending: `found` is
    // called with the index of each id whose record is there and the record, valid until it
    // returns. Unavailable when the source cannot be read now (then nothing was called). By
    // default one read() an id; a source that can read them in one pass does.
    using Found = std::function<void(size_t index, const RowStore& cells, RowStore::Handle record)>;
    virtual Read readEach(const std::vector<std::int64_t>& ids, const Found& found);
};

} // namespace bw
