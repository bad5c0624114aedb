#pragma once

#include <QByteArray>
#include <QTemporaryDir>

#include <ctime>
#include <utility>
#include <vector>

namespace bw::test {

// Removes what the folder at root holds, by bytes: QTemporaryDir's removal goes through QString
// and leaves behind what is not UTF-8. Stays on root's file system; root itself stays.
void emptyFolderByBytes(const QByteArray& root);

// A folder tree built by a test in its own temporary folder. Paths are relative to the root and
// are bytes, so that names that are not UTF-8 can be made. Files are sparse: any size costs no
// disk. Every entry gets the time it was made with once seal() is called (making an entry changes
// its folder's time, so times are set only when the tree is complete).
class FixtureTree {
public:
    // 17 January 2000, 15:04:05 local time.
    static std::time_t defaultTime();

    FixtureTree();
    ~FixtureTree();

    const QByteArray& root() const { return m_root; }
    QByteArray path(const QByteArray& relative) const;

    FixtureTree& folder(const QByteArray& relative, std::time_t time = defaultTime());
    FixtureTree& file(const QByteArray& relative, long long size = 0, std::time_t time = defaultTime());
    FixtureTree& symlink(const QByteArray& relative, const QByteArray& target);
    void seal();

private:
    QTemporaryDir m_dir;
    QByteArray m_root;
    std::vector<std::pair<QByteArray, std::time_t>> m_times;
};

} // namespace bw::test
