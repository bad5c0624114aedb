#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace bw {

// Windows-1252 text, the code page that files written on Windows use. Every byte maps to a
// character, so no byte is ever lost.
QString fromCp1252(QByteArrayView bytes);
// The text as Windows-1252 bytes, or nothing when it holds a character that the code page lacks.
std::optional<QByteArray> toCp1252(QStringView text);

} // namespace bw
