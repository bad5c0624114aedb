#pragma once

#include "RecordWriter.h"

#include <QByteArrayView>

#include <optional>

namespace bw::cli {

// Prints one stored description as the record key, date, description; the description comes
// last, so that a reader that splits a line at its first two tabs gets it whole. A field without
// a value is a null field.
void writeDescriptionRow(RecordWriter& writer, QByteArrayView key, std::optional<QByteArrayView> date,
    std::optional<QByteArrayView> description);

// The same for a row of one of the store's reads (DescriptionRows, PatternQuery).
template <class Row> void writeDescriptionRow(RecordWriter& writer, const Row& row)
{
    writeDescriptionRow(writer, row.fileName(), row.dateCreated(), row.description());
}

} // namespace bw::cli
