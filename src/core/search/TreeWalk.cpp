#include "TreeWalk.h"

#include "platform/EventPump.h"
#include "platform/FileOps.h"
#include "search/FolderScan.h"

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace bw {

TreeWalk::TreeWalk(EventPump* pump, const bool* stopRequested)
    : m_pump(pump)
    , m_stopRequested(stopRequested)
{
}

bool TreeWalk::keepGoing()
{
    if (m_pump && m_pump->pumpEvents() <= 0)
        m_ended = true;
    return !stopped();
}

void TreeWalk::walk(const QByteArray& root, const Visitor& visit, const Progress& progress)
{
    raiseOpenFileLimit();
    QByteArray folder = root;
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    // The folder that was asked for is walked even when its path is a link to it (as find -H
    // does); no link below it is followed.
    struct stat st;
    if (::stat(folder.constData(), &st) != 0) {
        ++m_unreadable;
        return;
    }
    const qsizetype slash = folder.lastIndexOf('/');
    visit({folder, QByteArrayView(folder).sliced(slash + 1), S_ISDIR(st.st_mode), false});
    if (!S_ISDIR(st.st_mode) || !keepGoing())
        return;
    m_device = st.st_dev;
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    walkFolder(fd, folder == "/" ? QByteArray() : folder, visit, progress);
}

void TreeWalk::walkFolder(int fd, const QByteArray& folder, const Visitor& visit, const Progress& progress)
{
    if (fd < 0) {
        ++m_unreadable;
        return;
    }
    const FolderFd dir(fd);
    if (progress)
        progress(folder.isEmpty() ? QByteArrayLiteral("/") : folder);
    // All names first: a visitor may then change the folder (write a file into it) without
    // disturbing its listing.
    struct Name {
        std::string name;
        unsigned char type;
    };
    std::vector<Name> names;
    while (m_scan.readSlice(fd, [&](const FolderScan::Entry& e) {
        names.push_back({std::string(e.name, e.length), e.type});
        return true;
    })) { }
    const int dirFd = dir.get();
    QByteArray path;
    for (const Name& n : names) {
        if (!keepGoing())
            return;
        struct stat st;
        bool isFolder = n.type == DT_DIR;
        bool isLink = n.type == DT_LNK;
        if (n.type == DT_UNKNOWN || isFolder) {
            if (::fstatat(dirFd, n.name.c_str(), &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
                continue; // gone since the folder was read
            isFolder = S_ISDIR(st.st_mode);
            isLink = S_ISLNK(st.st_mode);
        }
        path = folder;
        path += '/';
        path.append(n.name.data(), qsizetype(n.name.size()));
        visit({path, QByteArrayView(path).sliced(folder.size() + 1), isFolder, isLink});
        if (isFolder && st.st_dev == m_device) {
            const int child = FolderScan::openFolder(dirFd, n.name.c_str());
            walkFolder(child, path, visit, progress);
            if (stopped())
                return;
        }
    }
}

} // namespace bw
