#pragma once

namespace bw {

// How a list column orders its rows. Text compares the cells as the user reads them (letter case
// ignored, in the user's locale). Date orders a date cell by its time; Number by a number kept in a
// cell of the row that no column shows (a size in bytes, a time in seconds), while the column goes
// on showing its own text. In either, cells without such a value (a text that is no date, a
// folder's empty size) come after those with one, in text order, when ascending.
enum class SortAs { Text, Date, Number };

} // namespace bw
