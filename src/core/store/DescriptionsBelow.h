#pragma once

#include <QString>

#include <vector>

namespace bw {

class Database;

struct KeyAndText {
    QString key;
    QString text;
};

// Every description keyed by a full path at or below `folder` (itself an absolute path; "/" for
// all of them), in key order. Paths compare with their letter case, as the file system does.
// Descriptions without a text are left out.
std::vector<KeyAndText> descriptionsBelow(Database& db, const QString& folder);

} // namespace bw
