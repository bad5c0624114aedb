#pragma once

#include <QString>

namespace bw {

// Quotes one argument for the Exec key of a desktop entry: an argument that is empty or holds a
// blank or a character the shell treats specially is put in double quotes, with `"`, backtick, `$`
// and `\` escaped inside them; then every `%` is doubled, because the launcher reads `%` as the
// start of a field code. The result still needs escapeKeyFileValue() to go into the file.
QString quoteExecArgument(const QString& argument);

// Escapes a value for a key-file line: backslashes doubled, newline, tab and CR as \n, \t, \r, and
// a leading blank as \s, so that the reader's unescaping gives back exactly `value`.
QString escapeKeyFileValue(const QString& value);

// Quotes text for sh in single quotes; a `'` inside becomes `'\''`.
QString shellSingleQuote(const QString& text);

// Doubles every `%`, for command templates whose launcher expands `%` codes.
QString doublePercentSigns(QString text);

} // namespace bw
