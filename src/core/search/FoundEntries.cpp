/*
 * Keeps a list of found rows and fills in their type, size and time later, from lstat. Entries
 * start as Unfetched; both fetches pass only those to look, which settles each as File, Folder or
 * Gone, and renaming one makes it Unfetched again. m_fetchedUpTo lets a full fetch skip the front
 * that an earlier one covered.
 */
#include "FoundEntries.h"

#include "platform/WorkThreads.h"

#include <algorithm>

#include <sys/stat.h>

namespace bw {

std::int64_t FoundEntries::add(const FoundRow& row)
{
    Entry& entry = m_entries.emplace_back();
    entry.row.rawFolder = row.rawFolder;
    entry.row.folderText = row.folderText;
    entry.row.bytes = row.bytes; // shared with the rest of its slice: no copy
    entry.row.begin = row.begin;
    entry.row.rawEnd = row.rawEnd;
    entry.row.nameBegin = row.nameBegin;
    entry.row.nameEnd = row.nameEnd;
    // Empty ranges: the shared bytes go on past the name, but this row shows none of them.
    entry.row.sizeEnd = entry.row.end = row.nameEnd;
    return count() - 1;
}

void FoundEntries::clear()
{
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_fetchedUpTo = 0;
}

void FoundEntries::renamed(std::int64_t id, const QByteArray& rawName, const QByteArray& nameUtf8)
{
    FoundRow& row = m_entries[size_t(id)].row;
    // Raw name first, shown name after it: with 3 and 5 bytes, rawEnd and nameBegin are 3 and the
    // other ends 8.
    row.bytes = rawName + nameUtf8;
    row.begin = 0;
    row.rawEnd = std::uint32_t(rawName.size());
    row.nameBegin = row.rawEnd;
    row.nameEnd = row.sizeEnd = row.end = std::uint32_t(row.bytes.size());
    m_entries[size_t(id)].state = State::Unfetched;
    // Without this, fetchAll would start past the entry and leave it Unfetched.
    m_fetchedUpTo = std::min(m_fetchedUpTo, id);
}

void FoundEntries::moved(std::int64_t id, const QByteArray& rawFolder, const QByteArray& folderText)
{
    FoundRow& row = m_entries[size_t(id)].row;
    row.rawFolder = rawFolder;
    row.folderText = folderText;
}

void FoundEntries::look(Entry& entry)
{
    // By its whole path: the folder the walk read it in is closed by now.
    const FoundRow& row = entry.row;
    QByteArray path = row.rawFolder;
    if (!path.endsWith('/'))
        path += '/';
    path += row.rawNameView();
    struct stat st;
    // lstat does not follow a symbolic link, so a link to a folder becomes a File.
    if (::lstat(path.constData(), &st) != 0) {
        entry.state = State::Gone;
        return;
    }
    const bool folder = S_ISDIR(st.st_mode);
    entry.state = folder ? State::Folder : State::File;
    entry.size = folder ? -1 : std::int64_t(st.st_size);
    entry.modified = std::int64_t(st.st_mtim.tv_sec);
}

void FoundEntries::fetchNear(std::int64_t id)
{
    const std::int64_t end = std::min(count(), id + Batch);
    for (std::int64_t i = std::max<std::int64_t>(0, id); i < end; ++i)
        if (m_entries[size_t(i)].state == State::Unfetched)
            look(m_entries[size_t(i)]);
}

void FoundEntries::fetchAll()
{
    const std::int64_t first = m_fetchedUpTo;
    const std::int64_t total = count();
    std::int64_t unfetched = 0;
    for (std::int64_t i = first; i < total; ++i)
        unfetched += m_entries[size_t(i)].state == State::Unfetched;
    if (unfetched > 0) {
        // Each thread takes every n-th entry: the fetched ones (the rows shown) lie in runs, and
        // would leave one thread of a split into blocks with nothing to do.
        const int threads = unfetched < Batch ? 1 : int(std::min<std::int64_t>(workThreads(), unfetched / Batch));
        // No lock is needed: the strides never meet, and look writes only to its own entry.
        runOnThreads(threads, [&](int t) {
            for (std::int64_t i = first + t; i < total; i += threads)
                if (m_entries[size_t(i)].state == State::Unfetched)
                    look(m_entries[size_t(i)]);
        });
    }
    m_fetchedUpTo = total;
}

} // namespace bw
