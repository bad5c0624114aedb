#pragma once

#include <QString>

#include <array>

namespace bw {

// One line of a CSV file of descriptions: File Name (the key), Description, Date Created (a date
// text), always in this order.
using CsvRecord = std::array<QString, 3>;

} // namespace bw
