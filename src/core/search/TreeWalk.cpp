#include "TreeWalk.h"

#include "platform/EventPump.h"
#include "platform/FileOps.h"
#include "platform/WorkThreads.h"
#include "search/FolderWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw {

namespace {

// How many folders and entries readers may hold before the walk comes to them.
constexpr size_t HeldFolders = 1024;
constexpr size_t HeldEntries = 64 * 1024;

} // namespace

// The policy of a visit of every entry: a folder yields all its entries, each seen as a folder or
// a link (one fstatat where d_type does not tell), and the walk visits them in order, walking each
// subfolder on the walk's file system where its entry comes.
class TreeWalk::EveryEntry {
public:
    struct Item {
        QByteArray name;
        bool isFolder = false;
        bool isLink = false;
        bool enters = false; // a subfolder that the walk enters
    };
    static constexpr WalkOrder Order = WalkOrder::SubfoldersAtTheirEntry;
    struct FolderData { };
    using Folder = WalkFolder<EveryEntry>;
    struct Reader {
        explicit Reader(const EveryEntry&) { }
    };

    EveryEntry(TreeWalk& walk, const Visitor& visit, const Progress& progress)
        : m_walk(walk)
        , m_visit(visit)
        , m_progress(progress)
    {
    }

    void made(Folder&) const { }
    void opened(Reader&, Folder&) const { }
    void sliceRead(Reader&, std::vector<Item>&, size_t) const { }

    EntryStep entry(Reader&, Folder&, int fd, const FolderScan::Entry& e, dev_t device, std::vector<Item>& items) const
    {
        Item item;
        item.isFolder = e.type == DT_DIR;
        item.isLink = e.type == DT_LNK;
        if (e.type == DT_UNKNOWN || item.isFolder) {
            struct stat st;
            if (::fstatat(fd, e.name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
                return EntryStep::Next; // gone since the folder was read
            item.isFolder = S_ISDIR(st.st_mode);
            item.isLink = S_ISLNK(st.st_mode);
            item.enters = item.isFolder && st.st_dev == device;
        }
        item.name = QByteArray(e.name, qsizetype(e.length));
        const bool enters = item.enters;
        items.push_back(std::move(item));
        return enters ? EntryStep::Enter : EntryStep::Next;
    }

    void entering(Folder& folder)
    {
        if (m_progress)
            m_progress(folder.path.isEmpty() ? QByteArrayLiteral("/") : folder.path);
    }

    bool take(Folder& folder, Item& item)
    {
        m_path = folder.path;
        m_path += '/';
        m_path += item.name;
        m_visit({m_path, QByteArrayView(m_path).sliced(folder.path.size() + 1), item.isFolder, item.isLink});
        return true;
    }
    static bool entersAt(const Item& item) { return item.enters; }

    bool keepGoing() { return m_walk.keepGoing(); }
    bool stopped() const { return m_walk.stopped(); }
    // What a visitor throws ends the walk and reaches the caller.
    [[noreturn]] void failed() { throw; }

private:
    TreeWalk& m_walk;
    const Visitor& m_visit;
    const Progress& m_progress;
    QByteArray m_path;
};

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
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EveryEntry everyEntry(*this, visit, progress);
    FolderWalk<EveryEntry> walk(everyEntry, workThreads(), HeldFolders, HeldEntries);
    walk.walk(folder == "/" ? QByteArray() : folder, fd, st.st_dev);
    m_unreadable += walk.unreadableFolders();
}

} // namespace bw
