#pragma once

#include <QByteArray>
#include <QString>

namespace bw::test {

// Empty when the file system of `folder` keeps user attributes; otherwise the reason it does not.
QString commentsUnsupportedReason(const QString& folder);

// The attribute as another tool sets and reads it: the attr package's setfattr and getfattr.
void setfattr(const QByteArray& path, const QByteArray& value);
// The attribute's bytes, or a null array when the file has none.
QByteArray getfattr(const QByteArray& path);

} // namespace bw::test

// Skips the test, with the reason printed, when the folder's file system keeps no user attributes.
#define BW_SKIP_WITHOUT_COMMENTS(folder)                                                                               \
    do {                                                                                                               \
        const QString reason_ = ::bw::test::commentsUnsupportedReason(folder);                                         \
        if (!reason_.isEmpty())                                                                                        \
            GTEST_SKIP() << reason_.toStdString();                                                                     \
    } while (0)
