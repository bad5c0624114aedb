#include "Rows.h"

#include "store/Database.h"

namespace bw::cli {

void writeDescriptionRow(RecordWriter& writer, const Statement& row)
{
    writer.begin();
    writer.field("key", row.utf8(0));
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
