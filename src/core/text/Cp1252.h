#pragma once

#include <QByteArrayView>
#include <QString>

namespace bw {

// Windows-1252 text, the code page that files written on Windows use. Every byte maps to a
// character, so no byte is ever lost.
QString fromCp1252(QByteArrayView bytes);

} // namespace bw
