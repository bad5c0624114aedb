#pragma once

#include "Seam.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace bw {

// The desktop's comment of a file or folder: the extended attribute user.xdg.comment, UTF-8 text,
// which file managers show and edit and which cp -a, mv, rsync -X and tar --xattrs carry along.
// Paths are bytes, as the file system has them. Symbolic links are followed, as a file manager
// shows the comment of what a link points to.

// Why a comment could not be read, written or removed, in the classes that callers tell apart.
enum class CommentFailure {
    None,
    NotSupported, // ENOTSUP: FAT, exFAT, some network mounts, pseudo file systems
    TooLong, // E2BIG, ENOSPC, EDQUOT: ext4 holds about 4 KB of attributes per file
    NoPermission, // EACCES, EPERM, EROFS
    NoFile, // ENOENT, ENOTDIR
    SymbolicLink, // EPERM for a symbolic link, on which Linux keeps no user attributes
    Other,
};

struct CommentResult {
    CommentFailure failure = CommentFailure::None;
    int errnum = 0;
    bool ok() const { return failure == CommentFailure::None; }
};

CommentFailure commentFailureOf(int errnum);
// "path: reason", for the lists that the command line prints.
QString commentFailureText(const QByteArray& path, const CommentResult& result);

class FileComments : public Seam<FileComments> {
public:
    virtual ~FileComments() = default;
    // The comment, or nothing when there is none (or it is empty); `result` says why one could
    // not be read. A value that is not UTF-8 is read as Windows-1252.
    virtual std::optional<QString> read(const QByteArray& path, CommentResult* result = nullptr) = 0;
    virtual CommentResult write(const QByteArray& path, const QString& text) = 0;
    // Removing a comment that is not there succeeds.
    virtual CommentResult remove(const QByteArray& path) = 0;
};

// The fallback is the file system's attributes, systemFileComments(). The mirror calls the
// current one from several threads at once for large batches, so an installed one must allow that.
template <> FileComments& Seam<FileComments>::fallback();

// The real attributes, for callers that need them beside an installed fake.
FileComments& systemFileComments();

// The name of the attribute.
inline constexpr const char* CommentAttribute = "user.xdg.comment";

} // namespace bw
