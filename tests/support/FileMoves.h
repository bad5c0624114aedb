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

// A tmpfs mounted for a test, taken away when it ends; isMounted() is false where the machine
// allows no mount (the test then skips, saying why).
class ScratchMount {
public:
    explicit ScratchMount(const QString& where);
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;
    bool isMounted() const { return m_mounted; }
    bool unmount();
    const char* error() const;

private:
    QByteArray m_where;
    bool m_mounted = false;
    int m_error = 0;
};

} // namespace bw::test
