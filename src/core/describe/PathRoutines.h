#pragma once

#include <QString>

namespace bw {

// The last part of a path: the text after its last "/", the path itself when it holds none, and
// "/" for the root. A path ending in "/" gives the empty text.
QString FileNameOfPath(const QString& path);
// The folder part of a path: a folder stays itself, a file gives its folder; a trailing "/" is
// dropped except for the root. Asks the file system; for a path that cannot be examined it shows
// the error box and gives the empty text.
QString FolderOfPath(const QString& path);

} // namespace bw
