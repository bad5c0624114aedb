#include "Rows.h"

#include "Paths.h"
#include "store/Database.h"

namespace bw::cli {

void writeDescriptionRow(RecordWriter& writer, const Statement& row, QByteArray& scratch)
{
    writer.begin();
    scratch.clear();
    appendPathBytes(scratch, row.utf8(0));
    writer.field("key", scratch);
    if (row.isNull(2))
        writer.nullField("date");
    else
        writer.field("date", row.utf8(2));
    if (row.isNull(1))
        writer.nullField("description");
    else
        writer.field("description", row.utf8(1));
    writer.end();
}

} // namespace bw::cli
