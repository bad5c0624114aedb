#include "FolderReader.h"

#include "search/NameMatcher.h"
#include "search/SizeAndModifiedText.h"

#include <QFile>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw {

namespace {

// A slice's first block of rows: room for a few; it grows as more match.
constexpr qsizetype BlockStart = 512;
// And of its matches: a vector that a reader fills is handed over whole, so each starts empty.
constexpr size_t FirstMatches = 8;

} // namespace

FolderReader::FolderReader(const NameMatcher& matcher, dev_t device, const QLocale& locale, qsizetype cap,
    const std::atomic<qsizetype>& listed)
    : m_matcher(matcher)
    , m_device(device)
    , m_locale(locale)
    , m_cap(cap)
    , m_listed(listed)
{
}

FolderReader::~FolderReader() = default;

bool FolderReader::open(Folder& folder)
{
    if (!folder.self && folder.parent) {
        const int fd = FolderScan::openFolder(folder.parent->get(), folder.name.constData());
        if (fd >= 0)
            folder.self = std::make_shared<FolderFd>(fd);
    }
    folder.parent.reset();
    m_room = std::max<qsizetype>(0, m_cap - m_listed.load(std::memory_order_relaxed));
    m_made = 0;
    if (!folder.self) {
        folder.unreadable = true;
        folder.done = true;
        return false;
    }
    return true;
}

bool FolderReader::readSlice(
    Folder& folder, std::vector<FolderMatch>& matches, std::vector<std::shared_ptr<Folder>>& children)
{
    if (folder.done)
        return false;
    const int fd = folder.self->get();
    // The slice's rows are written one after another into one block, which they all share once the
    // slice is read: it is not shared while it grows, so appending to it never copies it.
    const size_t first = matches.size();
    QByteArray block;
    const bool more = m_scan.readSlice(fd, [&](const FolderScan::Entry& e) {
        const char* name = e.name;
        const size_t length = e.length;
        const QByteArrayView view(name, qsizetype(length));

        if (m_matcher.matches(view)) {
            FolderMatch match;
            if (m_made >= m_room) {
                // The list is full by the time the walk comes to this match, and the walk ends the
                // folder here: nothing after it, not even a subfolder, will be looked at.
                match.state = FolderMatch::State::Unlooked;
                match.row.bytes = view.toByteArray();
                match.row.rawEnd = std::uint32_t(length);
                matches.push_back(std::move(match));
                folder.endsAtCap = true;
                return false;
            }
            if (block.isNull())
                block.reserve(BlockStart);
            if (matches.capacity() == 0)
                matches.reserve(FirstMatches);
            const qsizetype begin = block.size();
            block.append(view);
            match.row.begin = std::uint32_t(begin);
            match.row.rawEnd = std::uint32_t(block.size());
            match.state = look(fd, name, folder, block, match.row);
            if (match.state == FolderMatch::State::Listed)
                ++m_made;
            else
                block.truncate(begin);
            matches.push_back(std::move(match));
        }

        if (FolderScan::isFolderOn(fd, name, e.type, m_device)) {
            auto child = std::make_shared<Folder>();
            child->key.reserve(folder.key.size() + 1);
            child->key = folder.key;
            child->key.push_back(folder.childCount++);
            child->name = QByteArray(name, qsizetype(length));
            child->path.reserve(folder.path.size() + 1 + qsizetype(length));
            child->path.append(folder.path).append('/').append(child->name);
            setFolderTexts(*child, child->path);
            child->parent = folder.self;
            children.push_back(std::move(child));
        }
        return true;
    });
    for (size_t i = first; i < matches.size(); ++i) {
        if (matches[i].state == FolderMatch::State::Listed)
            matches[i].row.bytes = block;
    }
    // The end, a read error (the folder is searched as far as it could be), or the cap.
    if (!more)
        folder.done = true;
    return more;
}

FolderMatch::State FolderReader::look(const Folder& folder, FoundRow& row) const
{
    if (!folder.self)
        return FolderMatch::State::Gone;
    // The bytes hold the name alone so far, and end in a NUL as the call needs.
    return look(folder.self->get(), row.bytes.constData(), folder, row.bytes, row);
}

FolderMatch::State FolderReader::look(
    int fd, const char* name, const Folder& folder, QByteArray& bytes, FoundRow& row) const
{
    // `name` may point into `bytes`: it is not used once they grow.
    struct stat st;
    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return FolderMatch::State::Gone;
    row.rawFolder = folder.rawFolder;
    row.folderText = folder.folderText;
    row.nameBegin = row.begin;
    const QByteArrayView raw = QByteArrayView(bytes).sliced(row.begin, row.rawEnd - row.begin);
    if (!raw.isValidUtf8()) {
        const QByteArray decoded = QFile::decodeName(raw.toByteArray()).toUtf8();
        row.nameBegin = row.rawEnd;
        bytes.append(decoded);
    }
    row.nameEnd = std::uint32_t(bytes.size());
    row.sizeBytes = S_ISDIR(st.st_mode) ? -1 : std::int64_t(st.st_size);
    row.modifiedSeconds = std::int64_t(st.st_mtim.tv_sec);
    if (!S_ISDIR(st.st_mode))
        appendSizeText(bytes, st.st_size, m_locale);
    row.sizeEnd = std::uint32_t(bytes.size());
    appendModifiedText(bytes, st.st_mtim.tv_sec, m_locale);
    row.end = std::uint32_t(bytes.size());
    return FolderMatch::State::Listed;
}

void FolderReader::setFolderTexts(Folder& folder, const QByteArray& rawFolder)
{
    folder.rawFolder = rawFolder;
    folder.inFolder = QFile::decodeName(rawFolder);
    folder.folderText = rawFolder.isValidUtf8() ? rawFolder : folder.inFolder.toUtf8();
}

} // namespace bw
