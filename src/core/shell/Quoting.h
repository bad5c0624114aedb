#pragma once

#include <QString>

namespace bw {

// Quotes one argument for the Exec key of a desktop entry: an argument that is empty or holds a
// blank or a character the shell treats specially is put in double quotes, with `"`, backtick, `$`
// and `\` escaped inside them; then every `%` is doubled, because the launcher reads `%` as the
// start of a field code. The result still needs escapeKeyFileValue() to go into the file.
QString quoteExecArgument(const QString& argument);

// Quotes the program for the Exec key of a KDE service menu. KIO checks that the program exists
// from the line split as it stands, before a doubled `%` is turned back into one, so `%%` names a
// program that is not there; a single `%` is expanded as a field code (`%d` is the clicked item's
// folder). So each `%` is written as `\%` outside quotes, which KIO's expansion passes over and
// its split reads as `%`, in KDE Frameworks 5 and 6 alike; every other run of the path is put in
// double quotes as above. The result still needs escapeKeyFileValue().
QString quoteKdeExecProgram(const QString& program);

// Escapes a value for a key-file line: backslashes doubled, newline, tab and CR as \n, \t, \r, and
// a leading blank as \s, so that the reader's unescaping gives back exactly `value`.
QString escapeKeyFileValue(const QString& value);

// Quotes text for sh in single quotes; a `'` inside becomes `'\''`.
QString shellSingleQuote(const QString& text);

// Doubles every `%`, for command templates whose launcher expands `%` codes.
QString doublePercentSigns(QString text);

} // namespace bw
