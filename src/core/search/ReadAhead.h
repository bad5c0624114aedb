#pragma once

#include "platform/WorkThreads.h"
#include "search/FolderReader.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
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
    // Whether a reader may take another folder. Any thread.
    bool roomToRead() const
    {
        return m_heldFolders.load() < std::ptrdiff_t(m_bound) && m_heldRows.load() < std::ptrdiff_t(m_rowBound);
    }
    // The walk has let go of held folders and rows: readers that stopped at the bound start again
    // once a quarter of it is free, all at once, since a wake-up for every folder entered would
    // cost the walk more than the folder.
    void released(std::ptrdiff_t folders, std::ptrdiff_t rows);
    // Under m_lock: the earliest folder that waits to be read, now the caller's; null when none
    // waits. Folders that the walk has entered or dropped meanwhile are passed over.
    std::shared_ptr<Folder> claim();
    // Reads a claimed folder to its end, or until it is dropped or everything is cancelled, handing
    // each slice over. Called and returns without m_lock.
    void read(FolderReader& reader, const std::shared_ptr<Folder>& folder, const std::function<bool()>& betweenSlices);
    // Folders to be taken; takes m_lock.
    void addPending(const std::vector<std::shared_ptr<Folder>>& children);

    const size_t m_bound;
    const size_t m_rowBound;
    const NameMatcher& m_matcher;
    const dev_t m_device;
    const QLocale m_locale;
    const qsizetype m_cap;
    const std::atomic<qsizetype>& m_listed;

    // Guards m_pending and m_idle; readers wait on m_work for a folder to take, and for room.
    std::mutex m_lock;
    std::condition_variable m_work;
    // Folders offered and not yet taken, in key order. A folder that the walk entered or dropped
    // first stays here until a reader comes to it and passes it over, so that entering a folder
    // never needs this lock.
    std::set<std::shared_ptr<Folder>, FolderKeyLess> m_pending;
    int m_idle = 0;
    // Folders that readers took and the walk has not entered, and their matches.
    std::atomic<std::ptrdiff_t> m_heldFolders{0};
    std::atomic<std::ptrdiff_t> m_heldRows{0};
    std::atomic<bool> m_atBound{false}; // a reader waits for room
    std::atomic<bool> m_cancelled{false};
    // The walk waits here, with the folder's lock, for the next slice of the folder it awaits.
    std::condition_variable m_found;
    std::atomic<const Folder*> m_awaited{nullptr};
    ThreadGroup m_readers;
};

} // namespace bw
