#pragma once

#include <QByteArray>
#include <QString>

namespace bw::cli {

// Everything on standard input, up to maxBytes: more than that is an AppError (EFBIG) whose text
// says what was being read, so that `yes | blurb set f` or /dev/zero cannot fill the memory.
QByteArray readStandardInput(qint64 maxBytes, const QString& what);
// The same, kept in a temporary file that is already removed, for a reader that goes through it
// more than once in pieces (the CSV import); returns its descriptor, at its start.
int spoolStandardInput(qint64 maxBytes, const QString& what);

} // namespace bw::cli
