#pragma once

#include <QByteArray>
#include <QString>

namespace bw::test {

// What users and their tools do to described files, for the tests of descriptions that follow
// them. Each makes the folders it needs and fails the test when it cannot do its part.
void writeFile(const QString& path, const QByteArray& bytes);
void appendTo(const QString& path, const QByteArray& bytes);
void moveFile(const QString& from, const QString& to);
// A copy with the same size and times, as cp -p or a sync tool to another file system makes: a
// new inode.
void copyKeepingTimes(const QString& from, const QString& to);

} // namespace bw::test
