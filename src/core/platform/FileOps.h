#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QFileDevice;

namespace bw {

// Renames `from` to `to` without ever replacing an existing `to`. Uses renameat2(RENAME_NOREPLACE)
// and, on file systems that lack it (NFS refuses rename flags), renameNoReplaceFallback. Returns 0
// or an errno value (EEXIST when `to` exists).
int renameNoReplace(const QByteArray& from, const QByteArray& to);
// The same without renameat2's flag. A file is linked to its new name and unlinked from the old,
// which cannot replace anything. A folder, or a file where hard links are refused, first claims
// `to` with an empty placeholder of its kind (mkdir, or open with O_EXCL), then is renamed over
// it. The small window that remains: should another process remove the placeholder and put an
// entry of the same kind in its place between the two steps, a file or an empty folder, that
// entry is replaced.
int renameNoReplaceFallback(const QByteArray& from, const QByteArray& to);

// The bytes of `path` when it is a regular file (a link to one is followed) of at most `maxSize`
// bytes; nothing when it is missing, cannot be read, is too large, or is anything else. A FIFO or
// a device is never read, and opening one does not wait for a writer.
std::optional<QByteArray> readRegularFile(const QByteArray& path, qint64 maxSize);
// Opens `path` to read, with the checks of readRegularFileOrThrow below, and returns the
// descriptor, for a caller that reads the file in pieces and closes it.
int openRegularFileOrThrow(const QByteArray& path, qint64 maxBytes, const QString& operation);
// The same, for a caller that tells the user why: throws AppError with errno's number and a text
// that starts with `operation` and the path, for example "Cannot import /home/ann/x.csv: it is a
// folder, not a file.". A folder, a named pipe, a device or a socket is refused before it is
// opened; a file of more than maxBytes, before it is read.
QByteArray readRegularFileOrThrow(const QByteArray& path, qint64 maxBytes, const QString& operation);
// Reads up to `want` bytes of `fd` onto the end of `into`, for a reader that takes a file in
// pieces; returns how many came, 0 at the end of the file. Throws AppError ("Cannot read" and
// `name`) when the read fails.
qsizetype appendPieceOrThrow(int fd, QByteArray& into, qsizetype want, const QString& name);

// Throws AppError, as readRegularFileOrThrow words it, when `path` (links followed) is there but
// is not a regular file; a missing path passes, for the caller to report as it reports others.
// For files that another library opens: a named pipe that no one writes would block it for ever.
void refuseIfNotARegularFile(const QByteArray& path, const QString& operation);

// The file that an export writes, not yet opened. A regular file, or none yet, is replaced whole by
// commitExportFile (a QSaveFile: a temporary beside it, then a rename), so a failure leaves the old
// one. Anything else there, links followed (a device such as /dev/null, a named pipe that another
// program reads), is written into as it is: replaced, it would give way to a regular file, and as
// root /dev/null would be gone for every program. A named pipe that no program reads is an
// AppError, rather than a wait for ever.
std::unique_ptr<QFileDevice> exportFile(const QString& path);
// Writes out what Qt buffered and, for a replaced file, puts it in the old one's place. False on
// failure, with errno and the file's errorString() as the failed call left them.
bool commitExportFile(QFileDevice& file);

// Raises the soft limit of open descriptors towards the hard limit (at most 65,536). The finder's
// walk keeps one folder open for each level it is in, and a desktop session's soft limit of 1,024
// would make it skip the deepest folders of a deep tree without a word.
void raiseOpenFileLimit();

} // namespace bw
