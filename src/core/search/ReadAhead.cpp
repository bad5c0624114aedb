#include "ReadAhead.h"

#include <iterator>

namespace bw {

ReadAhead::ReadAhead(int threads, size_t bound, size_t rowBound, const NameMatcher& matcher, dev_t device,
    const QLocale& locale, qsizetype cap, const std::atomic<qsizetype>& listed)
    : m_bound(bound)
    , m_rowBound(rowBound)
    , m_matcher(matcher)
    , m_device(device)
    , m_locale(locale)
    , m_cap(cap)
    , m_listed(listed)
{
    // A thread that cannot be made (the system's limit reached) throws here, where no destructor
    // of ours runs: the readers already started must be told to end, or joining them waits forever.
    try {
        m_readers.start(threads, [this](int) { run(); });
    } catch (...) {
        cancel();
        m_readers.join();
        throw;
    }
}

ReadAhead::~ReadAhead()
{
    cancel();
    m_readers.join();
}

void ReadAhead::addPending(const std::vector<std::shared_ptr<Folder>>& children)
{
    std::lock_guard lock(m_lock);
    if (m_cancelled)
        return;
    for (const std::shared_ptr<Folder>& child : children)
        m_pending.insert(m_pending.end(), child);
    if (m_idle > 0 && roomToRead()) {
        if (children.size() == 1)
            m_work.notify_one();
        else
            m_work.notify_all();
    }
}

void ReadAhead::offer(const std::vector<std::shared_ptr<Folder>>& children)
{
    if (!children.empty())
        addPending(children);
}

bool ReadAhead::enter(Folder& folder)
{
    Folder::Owner nobody = Folder::Owner::Nobody;
    if (folder.owner.compare_exchange_strong(nobody, Folder::Owner::Walk))
        return true;
    std::ptrdiff_t rows = 0;
    {
        std::lock_guard lock(folder.lock);
        if (!folder.held)
            return false;
        folder.held = false;
        rows = std::ptrdiff_t(folder.heldRows);
    }
    released(1, rows);
    return false;
}

void ReadAhead::released(std::ptrdiff_t folders, std::ptrdiff_t rows)
{
    const std::ptrdiff_t heldFolders = m_heldFolders -= folders;
    const std::ptrdiff_t heldRows = m_heldRows -= rows;
    if (!m_atBound || heldFolders > std::ptrdiff_t(m_bound - m_bound / 4)
        || heldRows > std::ptrdiff_t(m_rowBound - m_rowBound / 4))
        return;
    // The reader that set m_atBound did so under m_lock and waits with it released: taking it here
    // means that the notification comes after its wait began.
    std::lock_guard lock(m_lock);
    if (m_atBound.exchange(false))
        m_work.notify_all();
}

ReadAhead::Take ReadAhead::take(Folder& folder, std::vector<FolderMatch>& out, std::chrono::nanoseconds wait)
{
    std::unique_lock lock(folder.lock);
    if (folder.matches.empty() && !folder.finished && wait.count() > 0) {
        m_awaited = &folder;
        m_found.wait_for(lock, wait, [&] { return !folder.matches.empty() || folder.finished; });
        m_awaited = nullptr;
    }
    if (!folder.matches.empty()) {
        out.swap(folder.matches);
        return Take::Some;
    }
    return folder.finished ? Take::Finished : Take::NotYet;
}

void ReadAhead::drop(Folder& folder)
{
    // Every folder below that anyone knows of hangs from the folder's children: a reader adds
    // subfolders to a folder only while it is not dropped, and offers them only after adding them.
    std::ptrdiff_t folders = 0;
    std::ptrdiff_t rows = 0;
    std::vector<std::shared_ptr<Folder>> below;
    {
        std::lock_guard lock(folder.lock);
        folder.dropped = true;
        below = folder.children;
    }
    while (!below.empty()) {
        const std::shared_ptr<Folder> child = std::move(below.back());
        below.pop_back();
        Folder::Owner nobody = Folder::Owner::Nobody;
        if (child->owner.compare_exchange_strong(nobody, Folder::Owner::Dropped)) {
            // Never to be read: its wait in m_pending must not keep the parent's descriptor open.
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
            rows += std::ptrdiff_t(child->heldRows);
        }
        below.insert(below.end(), child->children.begin(), child->children.end());
    }
    if (folders > 0 || rows > 0)
        released(folders, rows);
}

void ReadAhead::cancel()
{
    {
        std::lock_guard lock(m_lock);
        if (m_cancelled.exchange(true))
            return;
        m_pending.clear();
    }
    m_work.notify_all();
}

std::shared_ptr<Folder> ReadAhead::claim()
{
    while (!m_pending.empty()) {
        std::shared_ptr<Folder> folder = std::move(m_pending.extract(m_pending.begin()).value());
        std::lock_guard lock(folder->lock);
        Folder::Owner nobody = Folder::Owner::Nobody;
        if (!folder->owner.compare_exchange_strong(nobody, Folder::Owner::Reader))
            continue; // the walk came first
        // Counted before the lock is left, so that the walk, entering the folder, finds it held.
        folder->held = true;
        ++m_heldFolders;
        return folder;
    }
    return nullptr;
}

void ReadAhead::read(
    FolderReader& reader, const std::shared_ptr<Folder>& folder, const std::function<bool()>& betweenSlices)
{
    std::vector<FolderMatch> matches;
    std::vector<std::shared_ptr<Folder>> children;
    bool more = reader.open(*folder);
    for (;;) {
        matches.clear();
        children.clear();
        if (more)
            more = reader.readSlice(*folder, matches, children);
        std::shared_ptr<FolderFd> closing;
        {
            std::lock_guard lock(folder->lock);
            if (m_cancelled || folder->dropped)
                return;
            if (folder->held) {
                folder->heldRows += matches.size();
                m_heldRows += std::ptrdiff_t(matches.size());
            }
            if (folder->matches.empty())
                folder->matches.swap(matches);
            else
                std::move(matches.begin(), matches.end(), std::back_inserter(folder->matches));
            folder->children.insert(folder->children.end(), children.begin(), children.end());
            folder->finished = !more;
            // Read to its end, the folder needs its descriptor no more (its subfolders hold it while
            // they wait to be opened); it is closed here, after the lock, rather than by the walk.
            if (folder->finished && !folder->endsAtCap)
                closing = std::move(folder->self);
            if (m_awaited == folder.get() && (folder->finished || !folder->matches.empty()))
                m_found.notify_one();
        }
        if (!children.empty())
            addPending(children);
        if (!more || (betweenSlices && !betweenSlices()))
            return;
    }
}

bool ReadAhead::help(FolderReader& reader, const std::function<bool()>& betweenSlices)
{
    std::shared_ptr<Folder> folder;
    {
        std::lock_guard lock(m_lock);
        if (m_cancelled || !roomToRead())
            return false;
        folder = claim();
    }
    if (!folder)
        return false;
    read(reader, folder, betweenSlices);
    return true;
}

void ReadAhead::run()
{
    FolderReader reader(m_matcher, m_device, m_locale, m_cap, m_listed);
    for (;;) {
        std::shared_ptr<Folder> folder;
        {
            std::unique_lock lock(m_lock);
            ++m_idle;
            m_work.wait(lock, [&] {
                if (m_cancelled)
                    return true;
                if (m_pending.empty())
                    return false;
                if (roomToRead())
                    return true;
                // Set before the bound is looked at again: the walk, freeing room after that look,
                // then sees the flag and wakes this reader.
                m_atBound = true;
                return roomToRead();
            });
            --m_idle;
            if (m_cancelled)
                return;
            folder = claim();
        }
        if (folder)
            read(reader, folder, nullptr);
    }
}

} // namespace bw
