#pragma once

#include <QString>
#include <QStringView>

#include <optional>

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

// The same for one item of a key-file list: a `;` inside is escaped too, so that it does not end
// the item.
QString escapeKeyFileListItem(const QString& value);

// Reads back a key-file value as escapeKeyFileValue() writes it: \s, \n, \t, \r and \\, and a
// backslash before any other character dropped, as GLib's reader does.
QString unescapeKeyFileValue(QStringView value);

// Quotes text for sh in single quotes; a `'` inside becomes `'\''`.
QString shellSingleQuote(const QString& text);
// Reads back a text as shellSingleQuote() writes it; nothing when `quoted` is not of that form.
std::optional<QString> shellSingleUnquote(QStringView quoted);

// Doubles every `%`, for command templates whose launcher expands `%` codes.
QString doublePercentSigns(QString text);

} // namespace bw
