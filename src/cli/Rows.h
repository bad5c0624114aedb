#pragma once

#include "RecordWriter.h"

namespace bw {
class Statement;
}

namespace bw::cli {

// Prints one row of a query whose columns are "File Name", "Description", "Date Created" as the
// record key, date, description; the description comes last, so that a reader that splits a
// line at its first two tabs gets it whole.
void writeDescriptionRow(RecordWriter& writer, const Statement& row);

} // namespace bw::cli
