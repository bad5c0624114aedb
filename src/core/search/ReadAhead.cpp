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
    m_threads.reserve(size_t(threads));
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { run(); });
}

ReadAhead::~ReadAhead()
{
    cancel();
    for (std::thread& t : m_threads)
        t.join();
}

void ReadAhead::addPending(const std::vector<std::shared_ptr<Folder>>& children)
{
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
    if (children.empty())
        return;
    std::lock_guard lock(m_lock);
    if (!m_cancelled)
        addPending(children);
}

bool ReadAhead::enter(Folder& folder)
{
    std::lock_guard lock(m_lock);
    folder.visited = true;
    if (!folder.claimed) {
        if (auto it = m_pending.find(folder.key); it != m_pending.end())
            m_pending.erase(it);
        return true;
    }
    if (m_held.erase(&folder)) {
        m_heldRows -= folder.heldRows;
        // Readers that stopped at the bound start again only once a quarter of it is free, all at
        // once: a wake-up for every folder entered would cost the walk more than the folder.
        if (m_atBound && m_held.size() <= m_bound - m_bound / 4 && m_heldRows <= m_rowBound - m_rowBound / 4) {
            m_atBound = false;
            m_work.notify_all();
        }
    }
    return false;
}

ReadAhead::Take ReadAhead::take(Folder& folder, std::vector<FolderMatch>& out, std::chrono::nanoseconds wait)
{
    std::unique_lock lock(m_lock);
    if (folder.matches.empty() && !folder.finished) {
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
    std::lock_guard lock(m_lock);
    folder.dropped = true;
    // Below a folder lie exactly the keys that follow its own and begin with it.
    for (auto it = m_pending.lower_bound(folder.key); it != m_pending.end() && isWithin((*it)->key, folder.key);)
        it = m_pending.erase(it);
    for (auto it = m_held.lower_bound(folder.key); it != m_held.end() && isWithin((*it)->key, folder.key);) {
        (*it)->dropped = true;
        m_heldRows -= (*it)->heldRows;
        it = m_held.erase(it);
    }
    if (m_idle > 0 && !m_pending.empty())
        m_work.notify_all();
}

void ReadAhead::cancel()
{
    {
        std::lock_guard lock(m_lock);
        if (m_cancelled)
            return;
        m_cancelled = true;
        m_pending.clear();
        for (Folder* held : m_held)
            held->dropped = true;
        m_held.clear();
        m_heldRows = 0;
    }
    m_work.notify_all();
}

std::shared_ptr<Folder> ReadAhead::claim()
{
    std::shared_ptr<Folder> folder = m_pending.extract(m_pending.begin()).value();
    folder->claimed = true;
    m_held.insert(folder.get());
    return folder;
}

void ReadAhead::read(FolderReader& reader, std::shared_ptr<Folder> folder, std::unique_lock<std::mutex>& lock,
    const std::function<bool()>& betweenSlices)
{
    std::vector<FolderMatch> matches;
    std::vector<std::shared_ptr<Folder>> children;
    lock.unlock();
    bool more = reader.open(*folder);
    for (;;) {
        matches.clear();
        children.clear();
        if (more)
            more = reader.readSlice(*folder, matches, children);
        lock.lock();
        if (m_cancelled || folder->dropped)
            break;
        if (!folder->visited) {
            folder->heldRows += matches.size();
            m_heldRows += matches.size();
        }
        if (folder->matches.empty())
            folder->matches.swap(matches);
        else
            std::move(matches.begin(), matches.end(), std::back_inserter(folder->matches));
        if (!children.empty()) {
            folder->children.insert(folder->children.end(), children.begin(), children.end());
            addPending(children);
        }
        folder->finished = !more;
        if (folder->finished && !folder->endsAtCap)
            dropDescriptor(*folder);
        if (m_awaited == folder.get() && (folder->finished || !folder->matches.empty()))
            m_found.notify_one();
        if (folder->finished)
            break;
        lock.unlock();
        if (betweenSlices && !betweenSlices()) {
            lock.lock();
            break;
        }
    }
    // The walk may have left the folder already (it was dropped): the reader's hold on it goes
    // here, and with it whatever it still owned.
    folder.reset();
}

void ReadAhead::dropDescriptor(Folder& folder)
{
    // Read to its end, the folder needs its descriptor no more (its subfolders hold it while they
    // wait to be opened); it is closed here rather than by the walk when it leaves the folder.
    folder.self.reset();
}

bool ReadAhead::help(FolderReader& reader, const std::function<bool()>& betweenSlices)
{
    std::unique_lock lock(m_lock);
    if (m_cancelled || m_pending.empty() || !roomToRead())
        return false;
    read(reader, claim(), lock, betweenSlices);
    return true;
}

void ReadAhead::run()
{
    FolderReader reader(m_matcher, m_device, m_locale, m_cap, m_listed);
    std::unique_lock lock(m_lock);
    for (;;) {
        ++m_idle;
        m_work.wait(lock, [&] {
            if (m_cancelled)
                return true;
            if (m_pending.empty())
                return false;
            m_atBound = m_atBound || !roomToRead();
            return roomToRead();
        });
        --m_idle;
        if (m_cancelled)
            return;
        read(reader, claim(), lock, nullptr);
    }
}

} // namespace bw
