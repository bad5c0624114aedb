#include "CommentSupport.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

namespace bw::test {

QString commentsUnsupportedReason(const QString& folder)
{
    const QString probe = folder + QLatin1String("/.comment-probe");
    QFile(probe).open(QIODevice::WriteOnly);
    const QByteArray path = QFile::encodeName(probe);
    const int rc = ::setxattr(path.constData(), "user.xdg.comment", "x", 1, 0);
    const int error = errno;
    QFile::remove(probe);
    if (rc == 0)
        return {};
    return QStringLiteral("the file system of %1 keeps no user attributes (%2)")
        .arg(folder, QString::fromLocal8Bit(std::strerror(error)));
}

void setfattr(const QByteArray& path, const QByteArray& value)
{
    QProcess p;
    p.start(QStringLiteral("setfattr"),
        {QStringLiteral("-n"), QStringLiteral("user.xdg.comment"), QStringLiteral("-v"),
            QStringLiteral("0x") + QString::fromLatin1(value.toHex()), QFile::decodeName(path)});
    ASSERT_TRUE(p.waitForFinished()) << "setfattr (from the attr package) did not run";
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

QByteArray getfattr(const QByteArray& path)
{
    QProcess p;
    p.start(QStringLiteral("getfattr"),
        {QStringLiteral("--only-values"), QStringLiteral("--absolute-names"), QStringLiteral("-n"),
            QStringLiteral("user.xdg.comment"), QFile::decodeName(path)});
    if (!p.waitForFinished()) {
        ADD_FAILURE() << "getfattr (from the attr package) did not run";
        return {};
    }
    if (p.exitCode() != 0)
        return {};
    QByteArray value = p.readAllStandardOutput();
    if (value.isNull())
        value = QByteArray("");
    return value;
}

} // namespace bw::test
