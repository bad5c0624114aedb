#include "FileComments.h"

#include "text/Cp1252.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace bw {

namespace {

// Some tools store the text with its terminating NUL; the comment is the text before it. The
// attribute is UTF-8 by the standard; one that is not (written by an older tool in the code page
// of its day) is read as Windows-1252, so that no character of it is lost.
QString commentText(const char* data, qsizetype size)
{
    while (size > 0 && data[size - 1] == '\0')
        --size;
    const QByteArrayView bytes(data, size);
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : fromCp1252(bytes);
}

// A symbolic link has a key of its own, so what is written for it never reaches the file it points
// to, which may carry another description (Linux keeps no user comments on links). Reading follows
// links, so that a folder chosen through a link has its comment read.
class XattrFileComments final : public FileComments {
public:
    std::optional<QString> read(const QByteArray& path, CommentResult* result) override
    {
        if (result)
            *result = {};
        // Nearly every comment fits the first buffer; a longer one is read again at its size.
        char small[1024];
        ssize_t n = ::getxattr(path.constData(), CommentAttribute, small, sizeof small);
        if (n >= 0)
            return nonEmpty(commentText(small, n));
        while (errno == ERANGE) {
            const ssize_t size = ::getxattr(path.constData(), CommentAttribute, nullptr, 0);
            if (size < 0)
                break;
            QByteArray buffer(size, Qt::Uninitialized);
            n = ::getxattr(path.constData(), CommentAttribute, buffer.data(), size_t(buffer.size()));
            if (n >= 0)
                return nonEmpty(commentText(buffer.constData(), n));
        }
        if (errno != ENODATA && result)
            *result = {commentFailureOf(errno), errno};
        return std::nullopt;
    }

    CommentResult write(const QByteArray& path, const QString& text) override
    {
        const QByteArray value = text.toUtf8();
        if (::lsetxattr(path.constData(), CommentAttribute, value.constData(), size_t(value.size()), 0) == 0)
            return {};
        return failure(path);
    }

    CommentResult remove(const QByteArray& path) override
    {
        if (::lremovexattr(path.constData(), CommentAttribute) == 0 || errno == ENODATA)
            return {};
        return failure(path);
    }

private:
    // The kernel refuses user attributes on a symbolic link with EPERM, as it refuses them where
    // the permission is lacking: the link is named as what it is.
    static CommentResult failure(const QByteArray& path)
    {
        const int errnum = errno;
        struct stat st;
        if (errnum == EPERM && ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            return {CommentFailure::SymbolicLink, errnum};
        return {commentFailureOf(errnum), errnum};
    }

    static std::optional<QString> nonEmpty(QString text)
    {
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }
};

} // namespace

CommentFailure commentFailureOf(int errnum)
{
    switch (errnum) {
    case 0:
        return CommentFailure::None;
    case ENOTSUP:
        return CommentFailure::NotSupported;
    case E2BIG:
    case ENOSPC:
    case EDQUOT:
        return CommentFailure::TooLong;
    case EACCES:
    case EPERM:
    case EROFS:
        return CommentFailure::NoPermission;
    case ENOENT:
    case ENOTDIR:
        return CommentFailure::NoFile;
    default:
        return CommentFailure::Other;
    }
}

QString commentFailureText(const QByteArray& path, const CommentResult& result)
{
    QString reason;
    switch (result.failure) {
    case CommentFailure::None:
        reason = QStringLiteral("no failure");
        break;
    case CommentFailure::NotSupported:
        reason = QStringLiteral("the file system keeps no comments");
        break;
    case CommentFailure::TooLong:
        reason = QStringLiteral("the comment is too long for the file system");
        break;
    case CommentFailure::NoPermission:
        reason = QStringLiteral("no permission to change the comment");
        break;
    case CommentFailure::NoFile:
        reason = QStringLiteral("no such file or folder");
        break;
    case CommentFailure::SymbolicLink:
        reason = QStringLiteral("it is a symbolic link, which keeps no comment of its own");
        break;
    case CommentFailure::Other:
        reason = QStringLiteral("the comment could not be written");
        break;
    }
    if (result.errnum != 0)
        reason += QLatin1String(" (") + QString::fromLocal8Bit(std::strerror(result.errnum)) + QLatin1Char(')');
    return QFile::decodeName(path) + QLatin1String(": ") + reason;
}

template <> FileComments& Seam<FileComments>::fallback()
{
    return systemFileComments();
}

FileComments& systemFileComments()
{
    // Made on first use, so that whatever uses it from a static object made later (the mirror's
    // workers) finds it there until that object is gone.
    static XattrFileComments comments;
    return comments;
}

} // namespace bw
