#include "RowSource.h"

namespace bw {

RowSource::Read RowSource::readEach(const std::vector<std::int64_t>& ids, const Found& found)
{
    RowStore cells;
    for (size_t i = 0; i < ids.size(); ++i) {
        // One record at a time: the store's room is written over by the next.
        cells.clear();
        const Read read = this->read(ids[i], cells.begin());
        if (read == Read::Unavailable)
            return read;
        if (read == Read::Found)
            found(i, cells, cells.add());
    }
    return Read::Found;
}

} // namespace bw
