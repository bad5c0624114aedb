#pragma once

#include "search/FileSearch.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <vector>

namespace bw {

// The finder's listed entries whose size and time are fetched after they are listed
// (FileSearch::Attributes::Later), by id, the order they were listed in from 0. An entry is looked
// at once, on the first fetch that covers it, and keeps what it showed then, so that a sort
// compares the same values from start to end. An entry that is gone by then stays gone: it is
// neither a file of no size nor a folder, and shows no size and no time. Window thread only; the
// fetches of many entries spread over worker threads and return once they are done.
class FoundEntries {
public:
    enum class State : unsigned char { Unfetched, File, Folder, Gone };
    // Fewer entries than this are looked at on the calling thread: a screenful, where starting
    // threads would cost more than the looks.
    static constexpr std::int64_t Batch = 64;

    // Takes the row's name and folder (not its cells past them); returns its id.
    std::int64_t add(const FoundRow& row);
    std::int64_t count() const { return std::int64_t(m_entries.size()); }
    void clear();

    bool has(std::int64_t id) const { return id >= 0 && id < count(); }
    State state(std::int64_t id) const { return m_entries[size_t(id)].state; }
    // For a File: bytes; for a Folder: -1. Seconds since 1970 for both.
    std::int64_t sizeBytes(std::int64_t id) const { return m_entries[size_t(id)].size; }
    std::int64_t modifiedSeconds(std::int64_t id) const { return m_entries[size_t(id)].modified; }
    QByteArrayView nameUtf8(std::int64_t id) const { return m_entries[size_t(id)].row.nameUtf8(); }
    const QByteArray& folderText(std::int64_t id) const { return m_entries[size_t(id)].row.folderText; }

    // The entry now has this name on disk (it was renamed from the list), shown as nameUtf8; it is
    // looked at again on its next fetch.
    void renamed(std::int64_t id, const QByteArray& rawName, const QByteArray& nameUtf8);
    // The entry's folder now has this path (a folder above it was renamed from the list). What was
    // fetched stays: the entry itself did not change. An unfetched one is looked at there.
    void moved(std::int64_t id, const QByteArray& rawFolder, const QByteArray& folderText);

    // Looks at the unfetched entries among the Batch from `id` on, on this thread.
    void fetchNear(std::int64_t id);
    // Looks at every unfetched entry, on up to workThreads() threads.
    void fetchAll();

private:
    struct Entry {
        FoundRow row; // name and folder only
        State state = State::Unfetched;
        std::int64_t size = -1;
        std::int64_t modified = 0;
    };
    static void look(Entry& entry);

    std::vector<Entry> m_entries;
    std::int64_t m_fetchedUpTo = 0; // every entry before it has been fetched
};

} // namespace bw
