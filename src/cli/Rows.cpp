#include "Rows.h"

namespace bw::cli {

void writeDescriptionRow(RecordWriter& writer, QByteArrayView key, std::optional<QByteArrayView> date,
    std::optional<QByteArrayView> description)
{
    writer.begin();
    writer.field("key", key);
    if (date)
        writer.field("date", *date);
    else
        writer.nullField("date");
    if (description)
        writer.field("description", *description);
    else
        writer.nullField("description");
    writer.end();
}

} // namespace bw::cli
