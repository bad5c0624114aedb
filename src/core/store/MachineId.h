#pragma once

#include <QString>

namespace bw {

// The id of this machine's copy of a store: 32 hexadecimal digits (128 random bits), made at the
// first write and kept in the file "Blurbase.machine-id" beside the store, so that every revision
// says where it was made and a store merged with another's copy can tell the two apart.
QString machineIdPathOf(const QString& storePath);
// Reads the id beside the store at storePath, making it when there is none yet. Another process
// that makes it at the same moment wins or loses whole: both then read the same id. Throws
// AppError naming the file when it cannot be read or made, or holds something else.
QString machineIdOf(const QString& storePath);

} // namespace bw
