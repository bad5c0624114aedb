#pragma once

#include "platform/WorkThreads.h"
#include "search/FolderScan.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <sys/types.h>

namespace bw {

// What a walk's policy makes of one entry of a folder, as a reader reads it.
enum class EntryStep : unsigned char {
    Next, // on to the folder's next entry
    Enter, // the entry is a subfolder, which the walk is to enter
    End, // the folder ends at this entry: nothing after it is read, not even a subfolder
};

// In which order the walk hands what the folders yield to its own thread.
enum class WalkOrder : unsigned char {
    // Nothing is handed over: readers read every folder as soon as they can, all their work done
    // where they read, and the walk's thread waits for them to be done.
    None,
    // Depth first: a folder's items as its slices come, in the order the folder lists its
    // entries, then each of its subfolders in turn, completely.
    ItemsThenSubfolders,
    // Depth first: a folder read whole first, then its items in order, each of its subfolders
    // walked completely where its entry comes.
    SubfoldersAtTheirEntry,
};

// A folder's key is the path of child positions from the walk's top (the top is the empty key,
// its third subfolder {2}, that one's first {2, 0}), so that the order of keys is the depth-first
// order in which an ordered walk visits the folders.
using FolderKey = std::vector<std::uint32_t>;

// One folder of a walk. A reader fills items and children slice by slice; while a folder is shared
// between a reader thread and the walk's thread, those two lists and the flags below are guarded by
// the folder's own lock.
template <class Policy> struct WalkFolder {
    using Item = typename Policy::Item;

    FolderKey key;
    QByteArray path; // without its trailing "/"; empty for the root "/"
    QByteArray name; // in its parent; empty for the walk's top
    std::shared_ptr<FolderFd> parent; // until this folder is opened
    std::shared_ptr<FolderFd> self; // from the open until the walk has left the folder
    typename Policy::FolderData data; // the policy's, set when the folder is made

    // The reader's while it reads; the walk's once the folder is finished.
    std::uint32_t childCount = 0;
    bool unreadable = false; // it could not be opened
    bool done = false; // read to its end, or as far as it could be
    bool endedEarly = false; // the policy ended it at an entry: it keeps its descriptor for the walk

    // What the reader has found and the walk has not yet taken, and the folder's subfolders in the
    // order it lists them.
    std::vector<Item> items;
    std::vector<std::shared_ptr<WalkFolder>> children;

    // Whoever comes first takes a folder that waits to be read: a reader thread, or the walk
    // entering it; the walk can also drop it before either. One lock a folder, so that the walk
    // and the reader of a folder meet there, not on a lock of the whole walk.
    enum class Owner : unsigned char { Nobody, Reader, Walk, Dropped };
    std::atomic<Owner> owner{Owner::Nobody};
    std::mutex lock;
    // Under `lock`.
    bool held = false; // a reader took it and the walk has not entered it: its items count as held
    size_t heldItems = 0; // items handed over while held
    bool finished = false; // its reader is done with it
    bool dropped = false; // the walk will never enter it, or has left it early
};

// The one walk of folders: a tree read by reader threads, each folder once and a slice (one
// getdents64 call) at a time, with FolderScan's rules for links, file systems and unreadable
// folders. A policy says what a folder yields and where the walk goes; the engine says who reads
// what, and in which order the walk's thread gets it.
//
// A Policy has:
//   using Item = ...;                 what a folder yields, kept in the order the folder lists it
//   struct FolderData { ... };        what it keeps with each folder
//   struct Reader { explicit Reader(Policy&); ... };   a reading thread's own state
//   static constexpr WalkOrder Order;
//  and, on any reading thread:
//   void made(Folder&);               a folder (the top, or a subfolder found) is made
//   void opened(Reader&, Folder&);    a folder is open, before its first entry is read
//   EntryStep entry(Reader&, Folder&, int fd, const FolderScan::Entry&, dev_t device, std::vector<Item>&);
//   void sliceRead(Reader&, std::vector<Item>& items, size_t first);  items from `first` are the slice's
//  and, on the walk's thread (ordered walks):
//   void entering(Folder&);           the walk enters a folder (before it is known to be readable)
//   bool take(Folder&, Item&);        an item, in order; false ends the folder, its subfolders unwalked
//   static bool entersAt(const Item&);   SubfoldersAtTheirEntry: the item is the next subfolder's entry
//   bool keepGoing();                 lets events run; false ends the walk (a stop), and stays so
//   bool stopped() const;             the walk is to end, without letting events run
//   void failed();                    inside a catch: what escaped a folder on the walk's thread
//
// Readers see a folder as it was when they read it, which may be a little before the walk comes
// to it. With an order, the walk's thread gets exactly what one thread alone would get, whatever
// the number of readers: the items, their order, where a folder ends, the stop. At most
// `heldFolders` folders that a reader took, and about `heldItems` of their items, are held before
// the walk enters them, so that memory stays flat however far the readers could run ahead.
//
// The readers live as long as the engine, and walk() may be called again for another top: a walk
// returns only once no reader holds anything of it. The destructor joins the readers.
template <class Policy> class FolderWalk {
public:
    using Folder = WalkFolder<Policy>;
    using FolderPtr = std::shared_ptr<Folder>;
    using Item = typename Policy::Item;
    static constexpr WalkOrder Order = Policy::Order;

    // threads: as many as workThreads() gives, or what the user set. An ordered walk of up to
    // three threads is one of them: it reads folders too while it waits, beside threads - 1
    // readers. Beyond, the readers wait for the walk rather than the walk for them, and every
    // thread asked for is a reader, as in a walk without an order, whose own thread only waits.
    FolderWalk(Policy& policy, int threads, size_t heldFolders, size_t heldItems)
        : m_policy(policy)
        , m_walkReads(Order != WalkOrder::None && threads <= HelpingThreads)
        , m_heldFolderBound(heldFolders)
        , m_heldItemBound(heldItems)
        , m_readerCount(std::max(0, m_walkReads ? threads - 1 : threads))
        , m_own(policy)
    {
        // A thread that cannot be made (the system's limit reached) throws here, where no
        // destructor of ours runs: the readers already started must be told to end.
        try {
            m_readers.start(m_readerCount, [this](int) { run(); });
        } catch (...) {
            shutdown();
            throw;
        }
    }
    ~FolderWalk() { shutdown(); }
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;

    // Walks the folder open as `fd` (which it takes; -1: the folder could not be opened) at
    // `path`, and everything below it on the file system `device`.
    void walk(const QByteArray& path, int fd, dev_t device)
    {
        auto top = std::make_shared<Folder>();
        top->path = path;
        while (top->path.endsWith('/'))
            top->path.chop(1);
        if (fd >= 0)
            top->self = std::make_shared<FolderFd>(fd);
        m_policy.made(*top);
        m_device = device;
        m_stopped = false;
        // Whatever way the walk ends (an exception from the policy too), the readers let go of it.
        struct RunEnd {
            FolderWalk& walk;
            ~RunEnd() { walk.endRun(); }
        } end{*this};
        if constexpr (Order == WalkOrder::None) {
            walkUnordered(top);
        } else {
            top->owner = Folder::Owner::Walk;
            walkFolder(*top, true);
        }
    }

    // Folders that could not be read, over every walk.
    qsizetype unreadableFolders() const { return m_unreadable.load(); }
    // The path of the folder a reader took last ("/" for the root); empty before the first.
    QByteArray lastFolderTaken() const
    {
        std::lock_guard lock(m_lock);
        return m_lastTaken;
    }

private:
    enum class Take { Some, Finished, NotYet };
    struct Worker {
        explicit Worker(Policy& policy)
            : reader(policy)
        {
        }
        FolderScan scan;
        typename Policy::Reader reader;
    };

    // How long the walk waits for a reader's next slice before it lets events run again: well
    // inside a pump's interval, so that waiting never makes the window late.
    static constexpr std::chrono::milliseconds SliceWait{2};
    // How long a walk without an order waits for its readers between two pumps.
    static constexpr std::chrono::milliseconds PumpWait{5};
    static constexpr int HelpingThreads = 3;

    bool keepGoing()
    {
        if (m_stopped || !m_policy.keepGoing()) {
            m_stopped = true;
            cancel();
            return false;
        }
        return true;
    }
    bool stopped()
    {
        if (!m_stopped && m_policy.stopped()) {
            m_stopped = true;
            cancel();
        }
        return m_stopped;
    }

    // --- reading, on any thread -----------------------------------------------------------------

    // Opens the folder below its parent's descriptor (or takes the descriptor it already has).
    // False when it cannot be opened: it is then unreadable and done.
    bool open(Worker& w, Folder& folder)
    {
        if (!folder.self && folder.parent) {
            const int fd = FolderScan::openFolder(folder.parent->get(), folder.name.constData());
            if (fd >= 0)
                folder.self = std::make_shared<FolderFd>(fd);
        }
        folder.parent.reset();
        if (!folder.self) {
            folder.unreadable = true;
            folder.done = true;
            return false;
        }
        m_policy.opened(w.reader, folder);
        return true;
    }

    // The next slice of an open folder: its items and subfolders go to `items` and `children`,
    // which get their keys from folder.childCount. False once the folder is done: read to its end,
    // a read error (what was read stands), or an entry at which the policy ended it.
    bool readSlice(Worker& w, Folder& folder, std::vector<Item>& items, std::vector<FolderPtr>& children)
    {
        if (folder.done)
            return false;
        const int fd = folder.self->get();
        const size_t first = items.size();
        const bool more = w.scan.readSlice(fd, [&](const FolderScan::Entry& e) {
            switch (m_policy.entry(w.reader, folder, fd, e, m_device, items)) {
            case EntryStep::Next:
                return true;
            case EntryStep::End:
                folder.endedEarly = true;
                return false;
            case EntryStep::Enter:
                break;
            }
            auto child = std::make_shared<Folder>();
            child->key.reserve(folder.key.size() + 1);
            child->key = folder.key;
            child->key.push_back(folder.childCount++);
            child->name = QByteArray(e.name, qsizetype(e.length));
            child->path.reserve(folder.path.size() + 1 + qsizetype(e.length));
            child->path.append(folder.path).append('/').append(child->name);
            child->parent = folder.self;
            m_policy.made(*child);
            children.push_back(std::move(child));
            return true;
        });
        m_policy.sliceRead(w.reader, items, first);
        if (!more)
            folder.done = true;
        return more;
    }

    // --- the ordered walk, on the walk's thread ---------------------------------------------------

    // own: the walk reads the folder itself, else a reader took it.
    void walkFolder(Folder& folder, bool own)
    {
        // Whether the walk has the folder to itself: a reader that took it may still be reading it
        // when the walk leaves it early, and keeps it until it notices.
        bool mine = own;
        try {
            m_policy.entering(folder);
            if (own && !open(m_own, folder))
                ++m_unreadable;
            if constexpr (Order == WalkOrder::ItemsThenSubfolders) {
                const bool goOn = takeItems(
                    folder, own, mine, [&](Item& item) { return keepGoing() && m_policy.take(folder, item); });
                if (!goOn) {
                    drop(folder);
                } else {
                    if (!own && folder.unreadable)
                        ++m_unreadable;
                    // A stop that came while the folder's items were taken (or below) enters no
                    // further folder, not even the first.
                    for (const FolderPtr& child : folder.children) {
                        if (stopped())
                            break;
                        walkFolder(*child, enter(*child));
                        if (!keepGoing())
                            break;
                    }
                }
            } else {
                std::vector<Item> all;
                const bool goOn = takeItems(folder, own, mine, [&](Item& item) {
                    all.push_back(std::move(item));
                    return true;
                });
                if (!goOn) {
                    drop(folder);
                } else {
                    if (!own && folder.unreadable)
                        ++m_unreadable;
                    size_t next = 0;
                    for (Item& item : all) {
                        if (!keepGoing())
                            break;
                        if (!m_policy.take(folder, item)) {
                            drop(folder);
                            break;
                        }
                        if (Policy::entersAt(item) && next < folder.children.size()) {
                            Folder& child = *folder.children[next++];
                            walkFolder(child, enter(child));
                            if (stopped())
                                break;
                        }
                    }
                }
            }
        } catch (...) {
            drop(folder);
            leave(folder, mine);
            m_policy.failed();
            return;
        }
        leave(folder, mine);
    }

    // What is left below a folder the walk leaves is no longer needed. A reader adds no children
    // to a folder that was dropped.
    static void leave(Folder& folder, bool mine)
    {
        folder.children.clear();
        folder.children.shrink_to_fit();
        if (mine)
            folder.self.reset();
    }

    // Hands each item of the folder, in order, to use (false: the folder ends there). False when
    // the folder ends early (a stop, or use). taken: a reader's folder has come to the walk whole.
    template <class Use> bool takeItems(Folder& folder, bool own, bool& taken, Use&& use)
    {
        std::vector<Item> slice;
        std::vector<FolderPtr> children;
        // A folder read whole before its items are visited lets events run between its slices
        // from the second on: the visits let them run between its items.
        constexpr bool Gathers = Order == WalkOrder::SubfoldersAtTheirEntry;
        for (bool more = true, first = true; more; first = false) {
            slice.clear();
            if (own) {
                children.clear();
                more = readSlice(m_own, folder, slice, children);
                if (!children.empty()) {
                    folder.children.insert(folder.children.end(), children.begin(), children.end());
                    if (m_readerCount > 0)
                        addPending(children);
                }
            } else {
                Take take = takeFrom(folder, slice, std::chrono::nanoseconds(0));
                if (take == Take::NotYet) {
                    if (!m_walkReads || !help())
                        take = takeFrom(folder, slice, SliceWait);
                    if (take == Take::NotYet) {
                        if (!keepGoing())
                            return false;
                        continue;
                    }
                }
                more = take == Take::Some;
                taken = !more;
            }
            for (Item& item : slice) {
                if (!use(item))
                    return false;
            }
            // Between two slices of a big folder, and once more at the end.
            if ((!Gathers || (more && !first)) && !keepGoing())
                return false;
        }
        return true;
    }

    // The walk enters a folder: true when the walk is to read it itself (no reader took it).
    bool enter(Folder& folder)
    {
        typename Folder::Owner nobody = Folder::Owner::Nobody;
        if (folder.owner.compare_exchange_strong(nobody, Folder::Owner::Walk))
            return true;
        std::ptrdiff_t items = 0;
        {
            std::lock_guard lock(folder.lock);
            if (!folder.held)
                return false;
            folder.held = false;
            items = std::ptrdiff_t(folder.heldItems);
        }
        released(1, items);
        return false;
    }

    // What a reader has found in a folder that it took: Some moves its items so far into `out`
    // (which is empty); Finished once the reader is done and every item was taken, and the
    // folder's children and flags are then the walk's to read; NotYet when nothing came within
    // `wait`.
    Take takeFrom(Folder& folder, std::vector<Item>& out, std::chrono::nanoseconds wait)
    {
        std::unique_lock lock(folder.lock);
        if (folder.items.empty() && !folder.finished && wait.count() > 0) {
            m_awaited = &folder;
            m_found.wait_for(lock, wait, [&] { return !folder.items.empty() || folder.finished; });
            m_awaited = nullptr;
        }
        if (!folder.items.empty()) {
            out.swap(folder.items);
            return Take::Some;
        }
        return folder.finished ? Take::Finished : Take::NotYet;
    }

    // While the walk waits for a reader, it reads the earliest folder that nobody has taken, as a
    // reader would, letting events run between two slices. False when there is none to take.
    bool help()
    {
        FolderPtr folder;
        {
            std::lock_guard lock(m_lock);
            if (m_cancelled || !roomToRead())
                return false;
            folder = claim();
        }
        if (!folder)
            return false;
        read(m_own, folder, true);
        return true;
    }

    // The walk leaves `folder` without entering its subfolders (the policy ended it, a stop, a
    // failure): what was found or is being read below it is thrown away, and a reader still in
    // it stops.
    void drop(Folder& folder)
    {
        if (m_readerCount == 0)
            return;
        // Every folder below that anyone knows of hangs from the folder's children: a reader adds
        // subfolders to a folder only while it is not dropped, and offers them only after adding them.
        std::ptrdiff_t folders = 0;
        std::ptrdiff_t items = 0;
        std::vector<FolderPtr> below;
        {
            std::lock_guard lock(folder.lock);
            folder.dropped = true;
            below = folder.children;
        }
        while (!below.empty()) {
            const FolderPtr child = std::move(below.back());
            below.pop_back();
            typename Folder::Owner nobody = Folder::Owner::Nobody;
            if (child->owner.compare_exchange_strong(nobody, Folder::Owner::Dropped)) {
                // Never to be read: its wait among the pending must not keep the parent's
                // descriptor open.
                child->parent.reset();
                continue;
            }
            if (nobody != Folder::Owner::Reader)
                continue; // the walk has been there already, or dropped it
            std::lock_guard lock(child->lock);
            if (child->dropped)
                continue;
            child->dropped = true;
            if (child->held) {
                child->held = false;
                ++folders;
                items += std::ptrdiff_t(child->heldItems);
            }
            below.insert(below.end(), child->children.begin(), child->children.end());
        }
        if (folders > 0 || items > 0)
            released(folders, items);
    }

    // --- the walk without an order ----------------------------------------------------------------

    void walkUnordered(const FolderPtr& top)
    {
        if (!top->self) {
            ++m_unreadable;
            return;
        }
        if (m_readerCount == 0) {
            // Nobody else reads: the walk's thread reads every folder itself, letting events run
            // between two folders.
            std::vector<FolderPtr> pending{top};
            while (!pending.empty() && keepGoing()) {
                FolderPtr folder = std::move(pending.back());
                pending.pop_back();
                std::vector<FolderPtr> children = readWhole(m_own, *folder);
                pending.insert(pending.end(), std::make_move_iterator(children.rbegin()),
                    std::make_move_iterator(children.rend()));
            }
            return;
        }
        addPending({top});
        // The window's events run at least once a wait, so that Stop and closing are seen however
        // quickly the readers are done.
        std::unique_lock lock(m_lock);
        for (;;) {
            lock.unlock();
            keepGoing();
            lock.lock();
            if (m_pending.empty() && m_busy == 0)
                break;
            m_settled.wait_for(lock, PumpWait);
        }
    }

    // Reads a folder that nobody shares to its end (or the cancel), and returns its subfolders.
    std::vector<FolderPtr> readWhole(Worker& w, Folder& folder)
    {
        std::vector<Item> items;
        std::vector<FolderPtr> children;
        if (!open(w, folder)) {
            ++m_unreadable;
            return children;
        }
        while (!m_cancelled.load(std::memory_order_relaxed) && readSlice(w, folder, items, children))
            items.clear();
        folder.self.reset();
        return children;
    }

    // --- the readers ------------------------------------------------------------------------------

    // Whether a reader may take another folder. Any thread.
    bool roomToRead() const
    {
        if constexpr (Order == WalkOrder::None)
            return true;
        return m_heldFolders.load() < std::ptrdiff_t(m_heldFolderBound)
            && m_heldItems.load() < std::ptrdiff_t(m_heldItemBound);
    }

    // The walk has let go of held folders and items: readers that stopped at the bound start again
    // once a quarter of it is free, all at once, since a wake-up for every folder entered would
    // cost the walk more than the folder.
    void released(std::ptrdiff_t folders, std::ptrdiff_t items)
    {
        const std::ptrdiff_t heldFolders = m_heldFolders -= folders;
        const std::ptrdiff_t heldItems = m_heldItems -= items;
        if (!m_atBound || heldFolders > std::ptrdiff_t(m_heldFolderBound - m_heldFolderBound / 4)
            || heldItems > std::ptrdiff_t(m_heldItemBound - m_heldItemBound / 4))
            return;
        // The reader that set m_atBound did so under m_lock and waits with it released: taking it
        // here means that the notification comes after its wait began.
        std::lock_guard lock(m_lock);
        if (m_atBound.exchange(false))
            m_work.notify_all();
    }

    // Folders to be read; takes m_lock.
    void addPending(const std::vector<FolderPtr>& folders)
    {
        std::lock_guard lock(m_lock);
        if (m_cancelled)
            return;
        for (const FolderPtr& folder : folders)
            m_pending.insert(m_pending.end(), folder);
        if (m_idle > 0 && roomToRead()) {
            if (folders.size() == 1)
                m_work.notify_one();
            else
                m_work.notify_all();
        }
    }

    // Under m_lock: the earliest folder that waits to be read, now the caller's; null when none
    // waits. Folders that the walk has entered or dropped meanwhile are passed over.
    FolderPtr claim()
    {
        while (!m_pending.empty()) {
            FolderPtr folder = std::move(m_pending.extract(m_pending.begin()).value());
            if constexpr (Order != WalkOrder::None) {
                std::lock_guard lock(folder->lock);
                typename Folder::Owner nobody = Folder::Owner::Nobody;
                if (!folder->owner.compare_exchange_strong(nobody, Folder::Owner::Reader))
                    continue; // the walk came first
                // Counted before the lock is left, so that the walk, entering the folder, finds it held.
                folder->held = true;
                ++m_heldFolders;
            }
            m_lastTaken = folder->path.isEmpty() ? QByteArrayLiteral("/") : folder->path;
            ++m_busy;
            return folder;
        }
        return nullptr;
    }

    // A reader is done with what it claimed.
    void finishedOne()
    {
        std::lock_guard lock(m_lock);
        if (--m_busy == 0 && m_pending.empty())
            m_settled.notify_all();
    }

    // Reads a claimed folder to its end, or until it is dropped or the walk is cancelled, handing
    // each slice over. Called and returns without m_lock.
    void read(Worker& w, const FolderPtr& folder, bool walkThread)
    {
        if constexpr (Order == WalkOrder::None) {
            const std::vector<FolderPtr> children = readWhole(w, *folder);
            if (!children.empty())
                addPending(children);
            finishedOne();
            return;
        } else {
            std::vector<Item> items;
            std::vector<FolderPtr> children;
            bool more = open(w, *folder);
            for (;;) {
                items.clear();
                children.clear();
                if (more)
                    more = readSlice(w, *folder, items, children);
                std::shared_ptr<FolderFd> closing;
                {
                    std::lock_guard lock(folder->lock);
                    if (m_cancelled || folder->dropped)
                        break;
                    if (folder->held) {
                        folder->heldItems += items.size();
                        m_heldItems += std::ptrdiff_t(items.size());
                    }
                    if (folder->items.empty())
                        folder->items.swap(items);
                    else
                        std::move(items.begin(), items.end(), std::back_inserter(folder->items));
                    folder->children.insert(folder->children.end(), children.begin(), children.end());
                    folder->finished = !more;
                    // Read to its end, the folder needs its descriptor no more (its subfolders hold
                    // it while they wait to be opened); it is closed here, after the lock, rather
                    // than by the walk.
                    if (folder->finished && !folder->endedEarly)
                        closing = std::move(folder->self);
                    if (m_awaited == folder.get() && (folder->finished || !folder->items.empty()))
                        m_found.notify_one();
                }
                if (!children.empty())
                    addPending(children);
                if (!more || (walkThread && !keepGoing()))
                    break;
            }
            finishedOne();
        }
    }

    void run()
    {
        Worker w(m_policy);
        for (;;) {
            FolderPtr folder;
            {
                std::unique_lock lock(m_lock);
                ++m_idle;
                m_work.wait(lock, [&] {
                    if (m_ending)
                        return true;
                    if (m_pending.empty())
                        return false;
                    if (roomToRead())
                        return true;
                    // Set before the bound is looked at again: the walk, freeing room after that
                    // look, then sees the flag and wakes this reader.
                    m_atBound = true;
                    return roomToRead();
                });
                --m_idle;
                if (m_ending)
                    return;
                folder = claim();
            }
            if (folder)
                read(w, folder, false);
        }
    }

    // Nothing more is read for this walk. A reader in the middle of a slice stops at its end.
    void cancel()
    {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
        m_pending.clear();
    }

    // The walk is over: once no reader holds anything of it, the next may begin.
    void endRun()
    {
        std::unique_lock lock(m_lock);
        m_cancelled = true;
        m_pending.clear();
        m_settled.wait(lock, [&] { return m_busy == 0; });
        m_cancelled = false;
        m_heldFolders = 0;
        m_heldItems = 0;
        m_atBound = false;
    }

    void shutdown()
    {
        {
            std::lock_guard lock(m_lock);
            m_ending = true;
            m_cancelled = true;
            m_pending.clear();
        }
        m_work.notify_all();
        m_readers.join();
    }

    struct KeyLess {
        bool operator()(const FolderPtr& a, const FolderPtr& b) const { return a->key < b->key; }
    };

    Policy& m_policy;
    const bool m_walkReads;
    const size_t m_heldFolderBound;
    const size_t m_heldItemBound;
    const int m_readerCount;
    dev_t m_device = 0;
    bool m_stopped = false; // the walk's thread's
    Worker m_own; // the walk's thread's reading
    std::atomic<qsizetype> m_unreadable{0};

    // Guards m_pending, m_idle, m_busy and m_lastTaken; readers wait on m_work for a folder to
    // take, and for room; the walk on m_settled for the readers to be done.
    mutable std::mutex m_lock;
    std::condition_variable m_work;
    std::condition_variable m_settled;
    // Folders offered and not yet taken, in key order. A folder that the walk entered or dropped
    // first stays here until a reader comes to it and passes it over, so that entering a folder
    // never needs this lock.
    std::set<FolderPtr, KeyLess> m_pending;
    int m_idle = 0;
    int m_busy = 0; // folders claimed and not yet let go
    QByteArray m_lastTaken;
    bool m_ending = false;
    // Folders that readers took and the walk has not entered, and their items.
    std::atomic<std::ptrdiff_t> m_heldFolders{0};
    std::atomic<std::ptrdiff_t> m_heldItems{0};
    std::atomic<bool> m_atBound{false}; // a reader waits for room
    std::atomic<bool> m_cancelled{false};
    // The walk waits here, with the folder's lock, for the next slice of the folder it awaits.
    std::condition_variable m_found;
    std::atomic<const Folder*> m_awaited{nullptr};
    ThreadGroup m_readers;
};

} // namespace bw
