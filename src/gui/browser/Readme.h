#pragma once

#include <QString>

namespace bw {

// readme.txt in the program folder. An installed program (in <prefix>/bin) without one beside it
// looks in <prefix>/share/blurbwise, where the install puts it.
QString readmePath(const QString& programFolder);
// Whether a regular file (after symbolic links) is at the path: folders and the like do not count.
bool isNormalFile(const QString& path);

} // namespace bw
