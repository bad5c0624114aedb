#pragma once

#include "search/FolderReader.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace bw {

// Reader threads that read folders ahead of the walk. Folders the walk has learnt of but not yet
// entered wait in key order; each reader takes the earliest one nobody has taken, reads it slice
// by slice (matches, their cells, its subfolders) and offers the subfolders it finds in turn. At
// most `bound` folders that a reader took, and about `rowBound` of their matches, are held before
// the walk enters them, so that memory stays flat however far the readers could run ahead.
//
// Everything but the constructor and the destructor is the walk's, on the walk's thread. The walk
// enters folders in key order; it reads a folder itself when no reader has taken it yet, so it
// never waits on work that nobody does. The destructor cancels what is left and joins the readers:
// once it has returned, no thread of the walk runs.
class ReadAhead {
public:
    ReadAhead(int threads, size_t bound, size_t rowBound, const NameMatcher& matcher, dev_t device,
        const QLocale& locale, qsizetype cap, const std::atomic<qsizetype>& listed);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Subfolders of a folder that the walk reads itself, for the readers to take.
    void offer(const std::vector<std::shared_ptr<Folder>>& children);

    // The walk enters a folder: true when the walk is to read it itself (no reader took it).
    bool enter(Folder& folder);

    enum class Take { Some, Finished, NotYet };
    // What a reader has found in a folder that it took: Some moves its matches so far into `out`
    // (which must be empty); Finished once the reader is done and every match was taken, and the
    // folder's children and flags are then the walk's to read; NotYet when nothing came within
    // `wait`.
    Take take(Folder& folder, std::vector<FolderMatch>& out, std::chrono::nanoseconds wait);

    // While the walk waits for a reader, it reads the earliest folder that nobody has taken, as a
    // reader would, calling betweenSlices between two slices (false: it stops). False when there
    // is none to take.
    bool help(FolderReader& reader, const std::function<bool()>& betweenSlices);

    // The walk leaves `folder` without entering its subfolders (the cap, a failure): what was
    // found or is being read below it is thrown away, and a reader still in it stops.
    void drop(Folder& folder);

    // Stop: nothing more is read. A reader in the middle of a slice stops at its end.
    void cancel();

private:
    void run();
    static void dropDescriptor(Folder& folder);
    // Under the lock: whether a reader may take another folder.
    bool roomToRead() const { return m_held.size() < m_bound && m_heldRows < m_rowBound; }
    // Under the lock: the earliest folder nobody has taken, now taken.
    std::shared_ptr<Folder> claim();
    // Reads a taken folder to its end, or until it is dropped or everything is cancelled, handing
    // each slice over. Called and returns with the lock held.
    void read(FolderReader& reader, std::shared_ptr<Folder> folder, std::unique_lock<std::mutex>& lock,
        const std::function<bool()>& betweenSlices);
    // Under the lock.
    void addPending(const std::vector<std::shared_ptr<Folder>>& children);

    const size_t m_bound;
    const size_t m_rowBound;
    const NameMatcher& m_matcher;
    const dev_t m_device;
    const QLocale m_locale;
    const qsizetype m_cap;
    const std::atomic<qsizetype>& m_listed;

    std::mutex m_lock;
    std::condition_variable m_work; // readers wait here for a folder to take
    std::condition_variable m_found; // the walk waits here for a taken folder's next slice
    std::set<std::shared_ptr<Folder>, FolderKeyLess> m_pending;
    std::set<Folder*, FolderKeyLess> m_held; // taken by a reader, not yet entered by the walk
    size_t m_heldRows = 0; // their matches
    bool m_atBound = false; // a reader waits for room among the held folders
    const Folder* m_awaited = nullptr;
    int m_idle = 0;
    bool m_cancelled = false;
    std::vector<std::thread> m_threads;
};

} // namespace bw
