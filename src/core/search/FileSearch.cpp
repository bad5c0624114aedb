#include "FileSearch.h"

#include "ReportError.h"
#include "platform/EventPump.h"
#include "platform/FileOps.h"
#include "search/FolderWalk.h"
#include "search/SizeAndModifiedText.h"

#include <QFile>

#include <algorithm>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw {

namespace {

// A slice's first block of rows: room for a few; it grows as more match.
constexpr qsizetype BlockStart = 512;
// And of its matches: a vector that a reader fills is handed over whole, so each starts empty.
constexpr size_t FirstMatches = 8;

// A matching entry of a folder, as a reader found it.
struct FolderMatch {
    enum class State : unsigned char {
        Listed, // row holds all four cells
        Gone, // the entry went away between being read and being looked at
        Unlooked, // row.bytes hold only the name: the reader knew the row could not be listed
    };
    State state = State::Listed;
    FoundRow row;
};

} // namespace

// The finder's policy for the one walk: a folder yields its matches with their cells, made on the
// thread that reads it (one fstatat each), and the walk lists them in order until the cap.
class FileSearch::Find {
public:
    using Item = FolderMatch;
    static constexpr WalkOrder Order = WalkOrder::ItemsThenSubfolders;
    struct FolderData {
        QByteArray rawFolder; // the In Folder cell's bytes, shared by every row of the folder
        QByteArray folderText; // that cell as UTF-8 (FoundRow::folderText)
        QString inFolder;
    };
    using Folder = WalkFolder<Find>;
    struct Reader {
        explicit Reader(const Find& find)
            : locale(find.m_search.m_locale)
        {
        }
        QLocale locale;
        // For the folder being read: the rows that the walk can still list when it enters the
        // folder (at most this many, as the list only grows), and those made so far.
        qsizetype room = 0;
        qsizetype made = 0;
        // The slice's rows are written one after another into one block, which they all share once
        // the slice is read: it is not shared while it grows, so appending to it never copies it.
        QByteArray block;
    };

    explicit Find(FileSearch& search)
        : m_search(search)
    {
    }

    void made(Folder& folder) const
    {
        FolderData& d = folder.data;
        d.rawFolder = folder.path.isEmpty() ? QByteArrayLiteral("/") : folder.path;
        d.inFolder = QFile::decodeName(d.rawFolder);
        d.folderText = d.rawFolder.isValidUtf8() ? d.rawFolder : d.inFolder.toUtf8();
    }

    void opened(Reader& r, Folder&) const
    {
        r.room = std::max<qsizetype>(0, m_search.m_cap - m_search.m_listed.load(std::memory_order_relaxed));
        r.made = 0;
    }

    EntryStep entry(Reader& r, Folder& folder, int fd, const FolderScan::Entry& e, dev_t device,
        std::vector<FolderMatch>& matches) const
    {
        const QByteArrayView view(e.name, qsizetype(e.length));
        if (m_search.m_matcher.matches(view)) {
            if (m_search.m_lookLater) {
                if (nameOnly(r, folder, view, matches))
                    return EntryStep::End;
                return FolderScan::isFolderOn(fd, e.name, e.type, device) ? EntryStep::Enter : EntryStep::Next;
            }
            FolderMatch match;
            if (r.made >= r.room) {
                // The list is full by the time the walk comes to this match, and the walk ends the
                // folder here: nothing after it, not even a subfolder, will be looked at.
                match.state = FolderMatch::State::Unlooked;
                match.row.bytes = view.toByteArray();
                match.row.rawEnd = std::uint32_t(e.length);
                matches.push_back(std::move(match));
                return EntryStep::End;
            }
            QByteArray& block = r.block;
            if (block.isNull())
                block.reserve(BlockStart);
            if (matches.capacity() == 0)
                matches.reserve(FirstMatches);
            const qsizetype begin = block.size();
            block.append(view);
            match.row.begin = std::uint32_t(begin);
            match.row.rawEnd = std::uint32_t(block.size());
            match.state = look(fd, e.name, folder, r.locale, block, match.row);
            if (match.state == FolderMatch::State::Listed)
                ++r.made;
            else
                block.truncate(begin);
            matches.push_back(std::move(match));
        }
        return FolderScan::isFolderOn(fd, e.name, e.type, device) ? EntryStep::Enter : EntryStep::Next;
    }

    void sliceRead(Reader& r, std::vector<FolderMatch>& matches, size_t first) const
    {
        for (size_t i = first; i < matches.size(); ++i) {
            if (matches[i].state == FolderMatch::State::Listed)
                matches[i].row.bytes = r.block;
        }
        r.block = QByteArray();
    }

    void entering(Folder& folder) { m_search.m_sink.searching(folder.data.inFolder); }

    bool take(Folder& folder, FolderMatch& match)
    {
        RowSink& sink = m_search.m_sink;
        if (sink.rowCount() >= m_search.m_cap)
            return false;
        if (match.state == FolderMatch::State::Unlooked) {
            // The bytes hold the name alone so far, and end in a NUL as the call needs.
            match.state = folder.self ? look(folder.self->get(), match.row.bytes.constData(), folder, m_search.m_locale,
                              match.row.bytes, match.row)
                                      : FolderMatch::State::Gone;
        }
        if (match.state == FolderMatch::State::Gone)
            return true; // gone since the folder was read
        sink.addRow(std::move(match.row));
        m_search.m_listed.store(sink.rowCount(), std::memory_order_relaxed);
        return true;
    }

    static bool entersAt(const FolderMatch&) { return false; }

    bool keepGoing()
    {
        if (m_search.m_pump.pumpEvents() <= 0)
            m_search.m_noWindow = true;
        return !m_search.stopped();
    }
    bool stopped() const { return m_search.stopped(); }
    void failed() { ReportError(); }

private:
    // The match as a row of its name and folder alone; true when the folder ends here, at the first
    // match the list has no room for, as when the entry is looked at. Its own row is listed only
    // if the list still has room by then.
    bool nameOnly(Reader& r, const Folder& folder, QByteArrayView name, std::vector<FolderMatch>& matches) const
    {
        const bool past = r.made >= r.room;
        QByteArray& block = r.block;
        if (block.isNull())
            block.reserve(BlockStart);
        if (matches.capacity() == 0)
            matches.reserve(FirstMatches);
        FolderMatch match;
        FoundRow& row = match.row;
        row.begin = std::uint32_t(block.size());
        block.append(name);
        row.rawEnd = std::uint32_t(block.size());
        nameCells(folder, block, row);
        row.sizeEnd = row.end = row.nameEnd;
        row.hasAttributes = false;
        ++r.made;
        matches.push_back(std::move(match));
        return past;
    }

    static void nameCells(const Folder& folder, QByteArray& bytes, FoundRow& row)
    {
        row.rawFolder = folder.data.rawFolder;
        row.folderText = folder.data.folderText;
        row.nameBegin = row.begin;
        const QByteArrayView raw = QByteArrayView(bytes).sliced(row.begin, row.rawEnd - row.begin);
        if (!raw.isValidUtf8()) {
            const QByteArray decoded = QFile::decodeName(raw.toByteArray()).toUtf8();
            row.nameBegin = row.rawEnd;
            bytes.append(decoded);
        }
        row.nameEnd = std::uint32_t(bytes.size());
    }

    // Looks at the entry `name` of the folder open as `fd`, whose raw name `bytes` hold from
    // row.begin to row.rawEnd, and appends its cells there.
    static FolderMatch::State look(
        int fd, const char* name, const Folder& folder, const QLocale& locale, QByteArray& bytes, FoundRow& row)
    {
        // `name` may point into `bytes`: it is not used once they grow.
        struct stat st;
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return FolderMatch::State::Gone;
        nameCells(folder, bytes, row);
        row.sizeBytes = S_ISDIR(st.st_mode) ? -1 : std::int64_t(st.st_size);
        row.modifiedSeconds = std::int64_t(st.st_mtim.tv_sec);
        if (!S_ISDIR(st.st_mode))
            appendSizeText(bytes, st.st_size, locale);
        row.sizeEnd = std::uint32_t(bytes.size());
        appendModifiedText(bytes, st.st_mtim.tv_sec, locale);
        row.end = std::uint32_t(bytes.size());
        return FolderMatch::State::Listed;
    }

    FileSearch& m_search;
};

FileSearch::FileSearch(const QString& pattern, RowSink& sink, EventPump& pump, const bool& stopRequested, qsizetype cap,
    int threads, Attributes attributes)
    : m_matcher(pattern.toUtf8())
    , m_sink(sink)
    , m_pump(pump)
    , m_stopRequested(stopRequested)
    , m_cap(cap)
    , m_threads(std::max(1, threads))
    , m_lookLater(attributes == Attributes::Later)
{
}

FileSearch::~FileSearch() = default;

void FileSearch::searchDrive(const QByteArray& root)
{
    // Each level of the walk holds its folder open, and readers ahead of it some more.
    raiseOpenFileLimit();
    dev_t device = 0;
    int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st;
        if (::fstat(fd, &st) == 0) {
            device = st.st_dev;
        } else {
            ::close(fd);
            fd = -1;
        }
    }
    m_listed.store(m_sink.rowCount(), std::memory_order_relaxed);
    Find find(*this);
    // The engine's end joins the readers before this returns.
    FolderWalk<Find> walk(find, fd < 0 ? 1 : m_threads, ReadAheadFolders, ReadAheadRows);
    walk.walk(root, fd, device);
    m_unreadable += walk.unreadableFolders();
}

QString filesFoundText(qsizetype rows)
{
    return QString::number(rows) + QLatin1String(" file(s) found");
}

QString resultCapMessage()
{
    return QStringLiteral("The number of files found exceeds the maximum allowed.  Please refine your search.");
}

} // namespace bw
