#pragma once

#include <QByteArray>
#include <QString>

namespace bw::cli {

// Everything on standard input, up to maxBytes: more than that is an AppError (EFBIG) whose text
// says what was being read, so that `yes | blurb set f` or /dev/zero cannot fill the memory.
QByteArray readStandardInput(qint64 maxBytes, const QString& what);

} // namespace bw::cli
