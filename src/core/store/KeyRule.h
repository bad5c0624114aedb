#pragma once

#include <QString>

namespace bw {

// How two keys compare. A full path ("/...") names one file or folder of a Linux file system, where
// "A.txt" and "a.txt" are two files: such keys compare exactly. Every other key compares without
// regard to letter case: a bare name (a name-wide description, which applies to every file of that
// name) and a key written on another system ("C:\Docs\a.txt", "\\server\share\x"), whose file
// systems ignore case. Letters fold as SQLite's lower() and NOCASE fold them: ASCII only.
//
// The unique index DescriptionIndex is built on this expression, so the engine refuses a second
// key that compares equal, for every writer, the sqlite3 shell included (lower() and substr() are
// built in, so the shell needs nothing of ours to read or write the store). A query finds a key
// through that index only when it compares the very same expression; KeyMatches and KeyOrder
// give it.
#define BW_KEY_OF(column) "(CASE WHEN substr(" column ", 1, 1) = '/' THEN " column " ELSE lower(" column ") END)"

// The comparison form of the column "File Name", as the index holds it.
inline constexpr const char* KeyOfFileName = BW_KEY_OF("\"File Name\"");

// True when the two keys name the same description.
bool sameKey(const QString& a, const QString& b);
// The comparison form of a key (the expression above, computed here).
QString comparisonKey(const QString& key);

} // namespace bw
