#include "RelinkSearch.h"

#include "AppError.h"
#include "platform/EventPump.h"
#include "platform/FileOps.h"
#include "platform/MonotonicClock.h"
#include "platform/MountSource.h"
#include "platform/MountTable.h"
#include "platform/WorkThreads.h"
#include "search/DriveList.h"
#include "search/FolderWalk.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace bw {

namespace {

QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

bool isUnder(const QByteArray& path, const QByteArray& folder)
{
    if (folder == "/")
        return path.startsWith('/');
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == '/');
}

QByteArray joined(const QByteArray& folder, const char* name)
{
    QByteArray path = folder;
    if (!path.endsWith('/'))
        path += '/';
    return path + name;
}

qint64 modifiedNs(const struct stat& st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// A place where a missing file or folder may be now, with what was found there.
struct Place {
    QByteArray path;
    FileIdentity id;
};

struct Target {
    // The key's UTF-8: the caller's own bytes where it keeps them so (then NUL-terminated), else a copy.
    QByteArray path;
    qsizetype nameAt = 0; // where its name starts in path: the name is looked up, never kept apart
    const FileIdentity* id = nullptr; // the caller's, which outlives the search
    std::vector<Place> certain; // handle, and for a file size and time, match
    std::vector<Place> sameHandle; // handle matches, size or time do not: moved, then edited
    std::vector<Place> sameInode; // no handle to compare; inode, size and time match
    std::vector<Place> byName; // name, size and time match
    // The names the file found for certain has now: a file with hard links is found under each,
    // and it is settled only once all of them are, so that the user chooses among them.
    quint32 links = 1;
    bool searched = false; // its file system's walk ran to its end
    // Below a folder that the walk found moved (FolderMove): the index of that move, and where the
    // move puts it. The walk settles it when it reads that place with its inode number, which
    // readdir gives for nothing: no file of a moved folder is looked at on its own.
    int move = -1;
    QByteArray expectedAt;
    bool resolved() const { return !certain.empty() && certain.size() >= links; }
};

// One file system's part of the search: from each start folder outwards up to the ceiling.
struct Region {
    QByteArray ceiling;
    dev_t device = 0;
    QByteArray volume;
    std::vector<QByteArray> starts;
    std::vector<size_t> targets; // the missing ones that it is the home of
};

// A folder that the walk found moved: a missing file or folder below it (or the folder itself)
// turned up, by its handle, at the same place below a folder of another name, and the old folder
// is gone.
struct FolderMove {
    QByteArray from;
    QByteArray to;
    std::optional<FileIdentity> found; // the folder at `to`, as it was seen then
};

// What the walk knows of a missing one: nothing yet; placed by a folder move but not yet seen
// there; or settled (found for certain, or seen where its folder's move puts it).
enum TargetState : char { Open, Explained, Settled };

} // namespace

struct RelinkSearch::Impl {
    Impl(EventPump& pump, const bool& stopRequested)
        : pump(pump)
        , stopRequested(stopRequested)
    {
    }
    ~Impl();

    EventPump& pump;
    const bool& stopRequested;
    std::function<void(const QString&)> progress;
    std::int64_t lastProgress = 0;
    std::vector<Target> targets;
    // Read-only while readers run: the region's inode numbers, and every missing name.
    std::unordered_multimap<quint64, size_t> inodes;
    std::unordered_multimap<std::string_view, size_t> names;
    std::vector<QByteArray> walkedCeilings;
    dev_t device = 0;
    bool noWindow = false;
    bool interrupted = false;

    // The folders read by the walk's readers; what they find changes the targets under `lock`,
    // but for the atomics.
    class Look;
    std::unique_ptr<Look> look;
    std::unique_ptr<FolderWalk<Look>> walk;
    // The tops of the walks so far (the root as the empty path), with their file systems: each
    // walk reads what no walk before it read, so that no folder is read twice. Changed only
    // between two walks.
    std::unordered_map<QByteArray, dev_t> walkedTops;
    std::mutex lock;
    qsizetype unreadable = 0;
    std::atomic<size_t> unresolved{0};
    // Each target's TargetState, which readers look at without the lock; it changes under it.
    std::unique_ptr<std::atomic<char>[]> states;
    std::vector<size_t> byPath; // the targets in byte order of their paths, to find those below a folder
    std::vector<FolderMove> moves; // under the lock

    bool stopped() const { return noWindow || stopRequested || unresolved.load() == 0; }

    void addTarget(QByteArray&& path, const FileIdentity* id)
    {
        Target t;
        t.nameAt = path.lastIndexOf('/') + 1;
        if (t.nameAt >= path.size())
            return;
        t.path = std::move(path);
        t.id = id;
        targets.push_back(std::move(t));
    }
    void indexTargets()
    {
        unresolved = targets.size();
        states = std::make_unique<std::atomic<char>[]>(targets.size());
        byPath.resize(targets.size());
        names.reserve(targets.size());
        for (size_t i = 0; i < targets.size(); ++i) {
            const Target& t = targets[i];
            names.emplace(std::string_view(t.path.constData() + t.nameAt, size_t(t.path.size() - t.nameAt)), i);
            states[i].store(Open);
            byPath[i] = i;
        }
        std::sort(
            byPath.begin(), byPath.end(), [this](size_t a, size_t b) { return targets[a].path < targets[b].path; });
    }

    // For each folder move, how many below it the walk saw where the move puts them.
    std::vector<qsizetype> seenByMove() const
    {
        std::vector<qsizetype> seen(moves.size(), 0);
        for (size_t i = 0; i < targets.size(); ++i) {
            if (targets[i].move >= 0 && states[i].load() == Settled)
                ++seen[size_t(targets[i].move)];
        }
        return seen;
    }

    // The targets below `folder`, or that folder itself, from byPath, until visit returns false.
    // Their paths and identities never change, so that this needs no lock.
    template <class Visit> void forEachBelow(const QByteArray& folder, Visit visit)
    {
        auto pathOf = [this](size_t i) -> const QByteArray& { return targets[i].path; };
        const QByteArray first = folder + '/';
        auto it = std::lower_bound(
            byPath.begin(), byPath.end(), folder, [&](size_t i, const QByteArray& value) { return pathOf(i) < value; });
        if (it != byPath.end() && pathOf(*it) == folder && !visit(*it++))
            return;
        it = std::lower_bound(
            it, byPath.end(), first, [&](size_t i, const QByteArray& value) { return pathOf(i) < value; });
        for (; it != byPath.end() && pathOf(*it).startsWith(first); ++it) {
            if (!visit(*it))
                return;
        }
    }

    // A move that one file shows may only be where that file went, out of a folder that went
    // elsewhere or was deleted: another one below the old folder must be where the move says.
    bool anotherFollows(const FolderMove& move, size_t shownBy)
    {
        constexpr int MostLooks = 3;
        int looks = 0;
        bool follows = false;
        forEachBelow(move.from, [&](size_t i) {
            const Target& other = targets[i];
            if (i == shownBy || !other.id)
                return true;
            ++looks;
            struct stat st;
            const QByteArray at = move.to + other.path.mid(move.from.size());
            follows = ::lstat(at.constData(), &st) == 0 && quint64(st.st_ino) == other.id->inode
                && S_ISDIR(st.st_mode) == other.id->folder;
            return !follows && looks < MostLooks;
        });
        return follows;
    }

    // After target `index` was found for certain at `path`: the outermost folder above its old
    // path that is gone, and whose part of the path the new one shares, moved (a folder found by
    // its handle is such a move itself). Everything else below it is then placed where the move
    // puts it, to be settled as the walk reads those places, without a look at each. A few lstats,
    // once for each folder that moved (and for each file found whose old folder is gone).
    void inferMove(size_t index, const QByteArray& path)
    {
        const Target& t = targets[index];
        std::optional<FolderMove> best;
        if (t.id->folder)
            best = FolderMove{t.path, path, std::nullopt};
        const QList<QByteArray> from = t.path.split('/');
        const QList<QByteArray> to = path.split('/');
        for (qsizetype shared = 1; shared < from.size() - 1 && shared < to.size() - 1; ++shared) {
            if (from[from.size() - shared] != to[to.size() - shared])
                break;
            const QByteArray oldFolder = from.mid(0, from.size() - shared).join('/');
            struct stat st;
            if (oldFolder.isEmpty() || ::lstat(oldFolder.constData(), &st) == 0)
                break;
            best = FolderMove{oldFolder, to.mid(0, to.size() - shared).join('/'), std::nullopt};
        }
        if (!best)
            return;
        best->found = readFileIdentity(best->to);
        if (!best->found || !best->found->folder)
            return;
        const bool byItsHandle = t.id->folder && best->from == t.path;
        if (!byItsHandle && !anotherFollows(*best, index))
            return;
        std::lock_guard guard(lock);
        for (const FolderMove& m : moves) {
            if (isUnder(best->from, m.from))
                return; // an outer move, found before, places these already
        }
        const int moveIndex = int(moves.size());
        moves.push_back(*best);
        const FolderMove& m = moves.back();
        forEachBelow(m.from, [&](size_t i) {
            Target& below = targets[i];
            const QByteArray at = m.to + below.path.mid(m.from.size());
            const char state = states[i].load();
            if (state == Open) {
                below.move = moveIndex;
                below.expectedAt = at;
                states[i].store(Explained);
            } else if (state == Settled && below.move < 0 && below.certain.size() == 1
                && below.certain.front().path == at) {
                below.move = moveIndex; // found there before the move was known: the found one among them
            } else if (state == Explained && below.expectedAt == at) {
                // Placed by an inner move found before this outer one: the outer one takes it. (A
                // reader may be comparing its place without the lock: the place, once given, stays.)
                below.move = moveIndex;
            }
            return true;
        });
    }

    // Explained to Settled, counted once whichever reader gets there first.
    void settleExplained(size_t index)
    {
        char expected = Explained;
        if (states[index].compare_exchange_strong(expected, Settled))
            --unresolved;
    }

    // Whether `place` is joined(folder, name), without making that path.
    static bool isPlace(const QByteArray& place, const QByteArray& folder, const char* name)
    {
        if (!place.startsWith(folder))
            return false;
        qsizetype at = folder.size();
        if (!folder.endsWith('/')) {
            if (place.size() <= at || place.at(at) != '/')
                return false;
            ++at;
        }
        return QByteArrayView(place).sliced(at) == QByteArrayView(name);
    }

    // Runs on a reader thread: the entry `name` of `folder` has the inode number of target `index`.
    void confirmInode(int dirFd, const char* name, const QByteArray& folder, size_t index)
    {
        Target& t = targets[index];
        const char state = states[index].load();
        if (state == Settled)
            return;
        if (state == Explained && isPlace(t.expectedAt, folder, name)) {
            // Where its folder's move puts it, with its number: it is there, and nothing need be
            // read. The one reader that moves it on counts it; the rest of a big folder's files
            // settle so without taking the lock, which every reader would wait on.
            settleExplained(index);
            return;
        }
        const QByteArray path = joined(folder, name);
        const std::optional<FileIdentity> now = readFileIdentityAt(dirFd, name);
        if (!now || now->folder != t.id->folder)
            return;
        const bool handles = !t.id->handle.isEmpty() && !now->handle.isEmpty();
        if (handles && now->handle != t.id->handle)
            return; // another file that was given the number of a deleted one
        const bool same = now->size == t.id->size && now->modifiedNs == t.id->modifiedNs;
        if (!path.isValidUtf8())
            return; // see confirmName
        bool first = false;
        {
            std::lock_guard guard(lock);
            const char before = states[index].load();
            if (before == Settled)
                return;
            if (before == Explained && path == t.expectedAt) {
                // Placed there by a move found while this one was being looked at.
                settleExplained(index);
                return;
            }
            if (handles && (same || now->folder)) {
                if (before == Explained) {
                    // Found for certain elsewhere than its folder's move says: it left the folder
                    // before the folder moved, and goes where it is.
                    t.move = -1;
                }
                first = t.certain.empty() && before == Open;
                t.certain.push_back({path, *now});
                t.links = std::max(t.links, now->links);
                if (before == Explained) {
                    settleExplained(index);
                } else if (t.resolved()) {
                    // Open stays open while the lock is held: nothing else moves it on.
                    states[index].store(Settled);
                    --unresolved;
                }
            } else if (handles) {
                t.sameHandle.push_back({path, *now});
            } else if (same) {
                t.sameInode.push_back({path, *now});
            }
        }
        if (first)
            inferMove(index, path);
    }

    // Runs on a reader thread: the entry `name` of `folder` has the name of the targets in
    // [first, last), of which those still open are looked at, with one fstatat for all of them.
    template <class Iterator>
    void confirmName(int dirFd, const char* name, const QByteArray& folder, Iterator first, Iterator last)
    {
        bool looked = false;
        struct stat st;
        QByteArray path;
        for (auto it = first; it != last; ++it) {
            if (states[it->second].load() != Open)
                continue;
            if (!looked) {
                looked = true;
                if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    return;
                path = joined(folder, name);
                // A place whose name is not UTF-8 cannot be a key, as the describe mode refuses
                // one: the description re-keyed there would name no file, under a key with
                // replacement characters.
                if (!path.isValidUtf8())
                    return;
            }
            Target& t = targets[it->second];
            if (t.id) {
                if (S_ISDIR(st.st_mode) != t.id->folder || modifiedNs(st) != t.id->modifiedNs)
                    continue;
                if (!t.id->folder && qint64(st.st_size) != t.id->size)
                    continue;
            }
            FileIdentity seen;
            seen.device = quint64(st.st_dev);
            seen.inode = quint64(st.st_ino);
            seen.size = qint64(st.st_size);
            seen.modifiedNs = modifiedNs(st);
            seen.folder = S_ISDIR(st.st_mode);
            std::lock_guard guard(lock);
            t.byName.push_back({path, seen});
        }
    }

    // Whether a walk before read the subfolder `name` of `folder` (its top, or below it).
    bool walkedBefore(const QByteArray& folder, const char* name, size_t length) const
    {
        if (walkedTops.empty())
            return false;
        QByteArray path;
        path.reserve(folder.size() + 1 + qsizetype(length));
        path.append(folder).append('/').append(name, qsizetype(length));
        return walkedTops.count(path) > 0;
    }

    // Whether a walk before read the folder `top` (in the walk's form: the root as the empty path):
    // it was the top of one, or the nearest top above it reached it, every folder on the way
    // entered as that walk enters a folder (a folder, not a link, on its file system) and read.
    bool walkedBefore(const QByteArray& top) const
    {
        if (walkedTops.count(top))
            return true;
        for (QByteArray up = top; !up.isEmpty();) {
            up.truncate(up.lastIndexOf('/'));
            const auto above = walkedTops.find(up);
            if (above == walkedTops.end())
                continue;
            for (qsizetype at = up.size(); at < top.size();) {
                const int fd = FolderScan::openFolder(AT_FDCWD, at == 0 ? "/" : top.left(at).constData());
                if (fd < 0)
                    return false;
                ::close(fd);
                at = top.indexOf('/', at + 1);
                if (at < 0)
                    at = top.size();
                struct stat st;
                if (::lstat(top.left(at).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != above->second)
                    return false;
            }
            return true;
        }
        return false;
    }

    // Walks `folder` and every folder below it that was not walked before, on the readers, while
    // the window thread pumps its events.
    void walkTree(const QByteArray& folder);
    // Tells the folder being read, at most every 100 ms.
    void tell();

    void walkRegion(Region& region)
    {
        struct stat st;
        if (::lstat(region.ceiling.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return;
        device = st.st_dev;
        inodes.clear();
        for (size_t i = 0; i < targets.size(); ++i) {
            const Target& t = targets[i];
            if (t.id && states[i].load() != Settled
                && (t.id->volume.isEmpty() || region.volume.isEmpty() ? t.id->device == quint64(device)
                                                                      : t.id->volume == region.volume))
                inodes.emplace(t.id->inode, i);
        }
        std::sort(region.starts.begin(), region.starts.end());
        region.starts.erase(std::unique(region.starts.begin(), region.starts.end()), region.starts.end());
        for (const QByteArray& start : region.starts)
            walkTree(start);
        // Then outwards: each folder above a start, with what lies below it, up to the ceiling.
        for (const QByteArray& start : region.starts) {
            for (QByteArray up = start; up != region.ceiling && isUnder(up, region.ceiling);) {
                up = parentOf(up);
                walkTree(up);
            }
        }
        walkTree(region.ceiling);
        walkedCeilings.push_back(region.ceiling);
    }
};

// The relink search's policy for the one walk: no order and nothing handed over; each entry's
// inode number and name are looked up among the missing ones where a reader reads it.
class RelinkSearch::Impl::Look {
public:
    struct Item { };
    static constexpr WalkOrder Order = WalkOrder::None;
    struct FolderData { };
    using Folder = WalkFolder<Look>;
    struct Reader {
        explicit Reader(const Look&) { }
    };

    explicit Look(Impl& search)
        : m_search(search)
    {
    }

    void made(Folder&) const { }
    void opened(Reader&, Folder&) const { }
    void sliceRead(Reader&, std::vector<Item>&, size_t) const { }

    EntryStep entry(Reader&, Folder& folder, int fd, const FolderScan::Entry& e, dev_t device, std::vector<Item>&)
    {
        Impl& d = m_search;
        if (d.unresolved.load(std::memory_order_relaxed) == 0)
            return EntryStep::End;
        if (!d.inodes.empty()) {
            auto [first, last] = d.inodes.equal_range(quint64(e.inode));
            for (auto it = first; it != last; ++it)
                d.confirmInode(fd, e.name, folder.path, it->second);
        }
        auto [first, last] = d.names.equal_range(std::string_view(e.name, e.length));
        if (first != last)
            d.confirmName(fd, e.name, folder.path, first, last);
        if (FolderScan::isFolderOn(fd, e.name, e.type, device) && !d.walkedBefore(folder.path, e.name, e.length))
            return EntryStep::Enter;
        return EntryStep::Next;
    }

    // Ordered walks only.
    void entering(Folder&) { }
    bool take(Folder&, Item&) { return true; }
    static bool entersAt(const Item&) { return false; }
    void failed() { }

    bool keepGoing()
    {
        Impl& d = m_search;
        if (d.pump.pumpEvents() <= 0)
            d.noWindow = true;
        d.tell();
        return !d.stopped();
    }
    bool stopped() const { return m_search.stopped(); }

private:
    Impl& m_search;
};

RelinkSearch::Impl::~Impl() = default;

void RelinkSearch::Impl::walkTree(const QByteArray& folder)
{
    if (stopped())
        return;
    const QByteArray top = folder == "/" ? QByteArray() : folder;
    if (walkedBefore(top))
        return;
    const int fd = FolderScan::openFolder(AT_FDCWD, folder.constData());
    walk->walk(top, fd, device);
    walkedTops.emplace(top, device);
}

void RelinkSearch::Impl::tell()
{
    if (!progress)
        return;
    const std::int64_t now = coarseMonotonicNanoseconds();
    if (now - lastProgress < 100'000'000 && lastProgress != 0)
        return;
    lastProgress = now;
    const QByteArray folder = walk->lastFolderTaken();
    if (!folder.isEmpty())
        progress(QFile::decodeName(folder));
}

RelinkSearch::RelinkSearch(const std::vector<DescribedFile>& missing, EventPump& pump, const bool& stopRequested)
    : d(std::make_unique<Impl>(pump, stopRequested))
{
    d->targets.reserve(missing.size());
    for (const DescribedFile& f : missing) {
        if (f.status != FileStatus::Missing)
            continue;
        QByteArray path = QFile::encodeName(f.key);
        // The encoding leaves room for three bytes a character; 400,000 paths keep only their own.
        path.squeeze();
        d->addTarget(std::move(path), f.identity ? &*f.identity : nullptr);
    }
    d->indexTargets();
}

RelinkSearch::RelinkSearch(const DescribedFiles& missing, EventPump& pump, const bool& stopRequested)
    : d(std::make_unique<Impl>(pump, stopRequested))
{
    d->targets.reserve(missing.size());
    for (size_t i = 0; i < missing.size(); ++i) {
        if (missing.status(i) != FileStatus::Missing)
            continue;
        const QByteArrayView key = missing.keyUtf8(i);
        d->addTarget(QByteArray::fromRawData(key.data(), key.size()), missing.identity(i));
    }
    d->indexTargets();
}

RelinkSearch::~RelinkSearch() = default;

void RelinkSearch::setProgress(std::function<void(const QString&)> progress)
{
    d->progress = std::move(progress);
}

bool RelinkSearch::stopped() const
{
    return d->interrupted;
}

qsizetype RelinkSearch::unreadableFolders() const
{
    return d->unreadable;
}

void RelinkSearch::run()
{
    const std::shared_ptr<const MountTable> mounts = MountSource::current().table();
    const DriveList drives = DriveSource::current().driveList();
    // The top of the widening for a folder: the innermost drive that holds it, else its mount.
    auto ceilingOf = [&](const QByteArray& folder) {
        QByteArray best;
        for (const DriveEntry& e : drives.entries) {
            if (isUnder(folder, e.root) && e.root.size() > best.size())
                best = e.root;
        }
        if (best.isEmpty()) {
            for (const MountTable::Mount& m : mounts->mounts()) {
                if (isUnder(folder, m.mountPoint) && m.mountPoint.size() > best.size())
                    best = m.mountPoint;
            }
        }
        // A file system that the table does not list (a chroot's) ends where its device does.
        if (best.isEmpty())
            best = mountPointOf(folder);
        return best.isEmpty() ? QByteArray("/") : best;
    };

    std::vector<Region> regions;
    QByteArray lastParent;
    QByteArray lastStart;
    QByteArray lastCeiling;
    for (size_t index = 0; index < d->targets.size(); ++index) {
        const Target& t = d->targets[index];
        QByteArray path = t.path;
        // A drive mounted somewhere else now is searched where it is.
        if (t.id && !t.id->mountPoint.isEmpty()) {
            const QByteArray now = mounts->mountPointOf(*t.id);
            if (!now.isEmpty() && now != t.id->mountPoint && isUnder(path, t.id->mountPoint))
                path = now + (t.id->mountPoint == "/" ? path : path.mid(t.id->mountPoint.size()));
        }
        // The missing ones of one gone folder lie side by side, and climb alike.
        const QByteArray parent = parentOf(path);
        if (parent != lastParent) {
            lastParent = parent;
            lastStart = parent;
            struct stat st;
            while (lastStart != "/" && (::stat(lastStart.constData(), &st) != 0 || !S_ISDIR(st.st_mode)))
                lastStart = parentOf(lastStart);
            lastCeiling = ceilingOf(lastStart);
        }
        const QByteArray& start = lastStart;
        const QByteArray& ceiling = lastCeiling;
        auto region
            = std::find_if(regions.begin(), regions.end(), [&](const Region& r) { return r.ceiling == ceiling; });
        if (region == regions.end()) {
            Region r;
            r.ceiling = ceiling;
            struct statx sx;
            if (::statx(AT_FDCWD, ceiling.constData(), AT_NO_AUTOMOUNT, STATX_MNT_ID, &sx) == 0
                && (sx.stx_mask & STATX_MNT_ID)) {
                if (const MountTable::Mount* m = mounts->byId(int(sx.stx_mnt_id)))
                    r.volume = m->volume;
            }
            regions.push_back(std::move(r));
            region = regions.end() - 1;
        }
        region->starts.push_back(isUnder(start, ceiling) ? start : ceiling);
        region->targets.push_back(index);
    }
    // Folders waiting to be read hold their parent open, as in the finder's walk.
    raiseOpenFileLimit();
    d->look = std::make_unique<Impl::Look>(*d);
    d->walk = std::make_unique<FolderWalk<Impl::Look>>(*d->look, workThreads(), 0, 0);
    for (Region& r : regions) {
        if (d->stopped())
            break;
        d->walkRegion(r);
        if (d->noWindow || d->stopRequested)
            break;
        for (size_t index : r.targets)
            d->targets[index].searched = true;
    }
    // Files that left their file system: by name, on the other hard drives.
    const bool someNotFound = std::any_of(d->targets.begin(), d->targets.end(), [](const Target& t) {
        return t.move < 0 && t.certain.empty() && t.sameHandle.empty() && t.sameInode.empty() && t.byName.empty();
    });
    if (someNotFound) {
        for (const DriveEntry& e : drives.entries) {
            if (d->stopped())
                break;
            const bool walked
                = std::find(d->walkedCeilings.begin(), d->walkedCeilings.end(), e.root) != d->walkedCeilings.end();
            if (!e.hardDrive || walked)
                continue;
            Region r;
            r.ceiling = e.root;
            r.starts.push_back(e.root);
            d->walkRegion(r);
        }
    }
    d->unreadable = d->walk->unreadableFolders();
    d->walk.reset();
    d->interrupted = d->noWindow || d->stopRequested;
}

std::vector<RelinkProposal> RelinkSearch::proposals() const
{
    // The folders that the walk found moved, with what they take along: everything below them that
    // was seen where the move puts it, and what was not seen (gone, or not reached before the walk
    // ended), which the prefix re-key takes along all the same. A move that only the one file
    // that showed it was seen to follow is no folder move: that file is proposed on its own.
    std::vector<RelinkProposal> found;
    const std::vector<qsizetype> seen = d->seenByMove();
    std::vector<bool> movedAlong(d->targets.size(), false);
    std::vector<RelinkProposal> folderMoves(d->moves.size());
    for (size_t i = 0; i < d->targets.size(); ++i) {
        const Target& t = d->targets[i];
        if (t.move < 0 || seen[size_t(t.move)] < 2)
            continue;
        movedAlong[i] = true;
        folderMoves[size_t(t.move)].keys << QString::fromUtf8(t.path);
    }
    for (size_t m = 0; m < d->moves.size(); ++m) {
        if (seen[m] < 2)
            continue;
        RelinkProposal& p = folderMoves[m];
        p.oldKey = QFile::decodeName(d->moves[m].from);
        p.newKey = QFile::decodeName(d->moves[m].to);
        p.candidates << p.newKey;
        if (d->moves[m].found)
            p.found.push_back(*d->moves[m].found);
        p.confidence = Confidence::Certain;
        found.push_back(std::move(p));
    }
    const size_t walkMoves = found.size();

    for (size_t i = 0; i < d->targets.size(); ++i) {
        const Target& t = d->targets[i];
        if (movedAlong[i])
            continue;
        RelinkProposal p;
        p.oldKey = QString::fromUtf8(t.path);
        p.keys << p.oldKey;
        const std::vector<Place>* places = !t.certain.empty() ? &t.certain
            : !t.sameHandle.empty()                           ? &t.sameHandle
            : !t.sameInode.empty()                            ? &t.sameInode
                                                              : &t.byName;
        if (places->empty())
            continue;
        std::vector<Place> sorted = *places;
        std::sort(sorted.begin(), sorted.end(), [](const Place& a, const Place& b) { return a.path < b.path; });
        for (const Place& place : sorted) {
            p.candidates << QFile::decodeName(place.path);
            p.found.push_back(place.id);
        }
        if (sorted.size() > 1) {
            p.confidence = Confidence::Ambiguous;
        } else {
            p.confidence = places == &t.certain ? Confidence::Certain : Confidence::Likely;
            p.newKey = p.candidates.front();
        }
        found.push_back(std::move(p));
    }

    // A folder that moved: proposals whose old and new keys end alike below an old folder that is
    // gone become one re-key of that folder. The old folder is the outermost one that is gone and
    // whose part of the key the new key shares, so that files moved out of a folder that is still
    // there are never taken for a folder move.
    struct Move {
        QString from;
        QString to;
    };
    auto folderMove = [](const RelinkProposal& p) -> std::optional<Move> {
        if (p.newKey.isEmpty())
            return std::nullopt;
        const QStringList from = p.oldKey.split(QLatin1Char('/'));
        const QStringList to = p.newKey.split(QLatin1Char('/'));
        std::optional<Move> best;
        for (qsizetype shared = 1; shared < from.size() - 1 && shared < to.size() - 1; ++shared) {
            if (from[from.size() - shared].compare(to[to.size() - shared], Qt::CaseSensitive) != 0)
                break;
            const QString oldFolder = from.mid(0, from.size() - shared).join(QLatin1Char('/'));
            struct stat st;
            if (::lstat(QFile::encodeName(oldFolder).constData(), &st) == 0)
                break;
            best = Move{oldFolder, to.mid(0, to.size() - shared).join(QLatin1Char('/'))};
        }
        return best;
    };
    std::vector<std::optional<Move>> moves;
    for (size_t i = 0; i < found.size(); ++i)
        moves.push_back(i < walkMoves ? std::nullopt : folderMove(found[i]));
    std::vector<RelinkProposal> grouped;
    std::vector<bool> taken(found.size(), false);
    for (size_t i = 0; i < found.size(); ++i) {
        if (taken[i] || !moves[i])
            continue;
        RelinkProposal folder;
        folder.oldKey = moves[i]->from;
        folder.newKey = moves[i]->to;
        folder.candidates << folder.newKey;
        if (const std::optional<FileIdentity> id = readFileIdentity(QFile::encodeName(folder.newKey)))
            folder.found.push_back(*id);
        folder.confidence = Confidence::Certain;
        std::vector<size_t> members;
        for (size_t j = 0; j < found.size(); ++j) {
            if (!taken[j] && moves[j] && moves[j]->from == moves[i]->from && moves[j]->to == moves[i]->to)
                members.push_back(j);
        }
        // The folder's own description, found where the move says, joins it too.
        for (size_t j = 0; j < found.size(); ++j) {
            if (j >= walkMoves && !taken[j] && found[j].oldKey == folder.oldKey && found[j].newKey == folder.newKey)
                members.push_back(j);
        }
        std::sort(members.begin(), members.end());
        members.erase(std::unique(members.begin(), members.end()), members.end());
        if (members.size() < 2)
            continue;
        for (size_t j : members) {
            taken[j] = true;
            folder.keys << found[j].keys;
            if (found[j].confidence != Confidence::Certain)
                folder.confidence = Confidence::Likely;
        }
        grouped.push_back(std::move(folder));
    }
    for (size_t i = 0; i < found.size(); ++i) {
        if (!taken[i])
            grouped.push_back(std::move(found[i]));
    }
    std::sort(grouped.begin(), grouped.end(),
        [](const RelinkProposal& a, const RelinkProposal& b) { return a.oldKey < b.oldKey; });
    return grouped;
}

QStringList RelinkSearch::unsearched() const
{
    const std::vector<qsizetype> seen = d->seenByMove();
    QStringList keys;
    for (const Target& t : d->targets) {
        const bool movedAlong = t.move >= 0 && seen[size_t(t.move)] >= 2;
        if (!t.searched && !movedAlong && t.certain.empty() && t.sameHandle.empty() && t.sameInode.empty()
            && t.byName.empty())
            keys << QString::fromUtf8(t.path);
    }
    return keys;
}

RelinkMove relinkMoveOf(const RelinkProposal& p, const QString& candidate)
{
    RelinkMove move{p.oldKey, candidate, std::nullopt, p.confidence == Confidence::Certain};
    const qsizetype index = p.candidates.indexOf(candidate);
    if (index >= 0 && size_t(index) < p.found.size())
        move.found = p.found[size_t(index)];
    return move;
}

namespace {

// Whether a move still stands as the search found it: nothing at the old path (a file moved back
// keeps its description where it is), and at the new one the same file or folder as then (not one
// deleted since, nor another put in its place).
bool stillHolds(const RelinkMove& move)
{
    struct stat st;
    if (::lstat(QFile::encodeName(move.oldKey).constData(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR))
        return false;
    const std::optional<FileIdentity> now = readFileIdentity(QFile::encodeName(move.newKey));
    if (!now)
        return false;
    if (!move.found)
        return true;
    const FileIdentity& was = *move.found;
    if (!now->sameFileSystem(was) || now->inode != was.inode || now->folder != was.folder)
        return false;
    return was.handle.isEmpty() || now->handle.isEmpty() || now->handle == was.handle;
}

} // namespace

std::vector<RelinkOutcome> applyRelinks(
    Database& db, const std::vector<RelinkMove>& moves, const WriteProgress& progress)
{
    std::vector<size_t> order(moves.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return moves[a].oldKey.count(QLatin1Char('/')) > moves[b].oldKey.count(QLatin1Char('/'));
    });
    std::vector<RelinkOutcome> outcomes(moves.size(), RelinkOutcome::Gone);
    // A folder's re-key keeps its pages until this transaction commits.
    const LargeWrite roomy(db, 64 * 1024);
    Transaction t(db);
    const qsizetype total = qsizetype(moves.size());
    qsizetype done = 0;
    for (size_t i : order) {
        if (progress && !progress(done++, total))
            return std::vector<RelinkOutcome>(moves.size(), RelinkOutcome::Gone);
        if (!stillHolds(moves[i])) {
            outcomes[i] = RelinkOutcome::Changed;
            continue;
        }
        try {
            const RekeyIdentities identities = moves[i].sameFiles ? RekeyIdentities::Carry : RekeyIdentities::LookAgain;
            const int moved = rekeyPath(db, moves[i].oldKey, moves[i].newKey, identities);
            outcomes[i] = moved > 0 ? RelinkOutcome::Applied : RelinkOutcome::Gone;
        } catch (const AppError& e) {
            if (e.number != ErrorNumber::DuplicateKey)
                throw;
            outcomes[i] = RelinkOutcome::KeyTaken;
        }
    }
    if (progress && !progress(total, total))
        return std::vector<RelinkOutcome>(moves.size(), RelinkOutcome::Gone);
    t.commit();
    return outcomes;
}

const char* confidenceName(Confidence confidence)
{
    switch (confidence) {
    case Confidence::Certain:
        return "certain";
    case Confidence::Likely:
        return "likely";
    case Confidence::Ambiguous:
        return "ambiguous";
    }
    return "";
}

} // namespace bw
