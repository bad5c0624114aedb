#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace bw::test {

// The rows of a UTF-8 CSV file as Python's csv module reads them (strict mode), through python3: a
// reader that is not ours. A failure to run it fails the test and gives no rows.
std::vector<QStringList> pythonCsvRows(const QString& path);

} // namespace bw::test
