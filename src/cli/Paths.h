#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace bw::cli {

// A PATH operand as the key it is described under, by the describe mode's own rule: made absolute
// against the working folder and cleaned; a name that is not UTF-8 is refused with its error.
QString keyOfPathArgument(const QByteArray& argument);
// An operand taken as a key exactly as stored, with no path rules applied.
QString keyOfArgument(const QByteArray& argument);
// A key as the bytes of its path. Keys are text, and only UTF-8 names become keys (above), so the
// store's UTF-8 of a key is its path's bytes, and readers of the store print it as it is.
QByteArray pathBytes(const QString& key);
// An operand that is a text (a description, a pattern): UTF-8, and free of NUL. Throws a usage
// error naming `what` otherwise.
QString textOfArgument(QByteArrayView argument, const QString& what, const QString& command);
// A FILE operand as a file name; `operation` begins the error for a name that is not UTF-8.
QString fileOfArgument(const QByteArray& argument, const QString& operation);

} // namespace bw::cli
