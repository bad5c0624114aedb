#include "FileSearch.h"

#include "ReportError.h"
#include "platform/EventPump.h"
#include "platform/FileOps.h"
#include "search/FolderReader.h"
#include "search/ReadAhead.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw {

namespace {

// How long the walk waits for a reader's next slice before it lets events run again: well inside
// the pump's interval, so that waiting never makes the window late.
constexpr std::chrono::milliseconds SliceWait{2};
// Up to this many threads the walk is one of them: it reads folders too while it waits, beside
// threads - 1 readers. Beyond, the readers wait for the walk rather than the walk for them, and
// every thread asked for is a reader.
constexpr int HelpingThreads = 3;

} // namespace

FileSearch::FileSearch(
    const QString& pattern, RowSink& sink, EventPump& pump, const bool& stopRequested, qsizetype cap, int threads)
    : m_matcher(pattern.toUtf8())
    , m_sink(sink)
    , m_pump(pump)
    , m_stopRequested(stopRequested)
    , m_cap(cap)
    , m_threads(std::max(1, threads))
{
}

FileSearch::~FileSearch() = default;

bool FileSearch::keepGoing()
{
    if (m_pump.pumpEvents() <= 0)
        m_noWindow = true;
    if (stopped()) {
        if (m_ahead)
            m_ahead->cancel();
        return false;
    }
    return true;
}

void FileSearch::searchDrive(const QByteArray& root)
{
    // Each level of the walk holds its folder open, and readers ahead of it some more.
    raiseOpenFileLimit();
    Folder top;
    top.path = root;
    while (top.path.endsWith('/'))
        top.path.chop(1);
    FolderReader::setFolderTexts(top, top.path.isEmpty() ? QByteArrayLiteral("/") : top.path);
    dev_t device = 0;
    const int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        top.self = std::make_shared<FolderFd>(fd);
        struct stat st;
        if (::fstat(fd, &st) == 0)
            device = st.st_dev;
        else
            top.self.reset();
    }

    m_listed.store(m_sink.rowCount(), std::memory_order_relaxed);
    FolderReader reader(m_matcher, device, m_locale, m_cap, m_listed);
    std::unique_ptr<ReadAhead> ahead;
    if (m_threads > 1 && top.self)
        ahead = std::make_unique<ReadAhead>(m_threads > HelpingThreads ? m_threads : m_threads - 1, ReadAheadFolders,
            ReadAheadRows, m_matcher, device, m_locale, m_cap, m_listed);
    m_reader = &reader;
    m_ahead = ahead.get();
    SearchFolder(top, true);
    m_ahead = nullptr;
    m_reader = nullptr;
    // Cancels what the readers still hold and joins them.
    ahead.reset();
}

void FileSearch::SearchFolder(Folder& folder, bool own)
{
    // Whether the walk has the folder to itself: a reader that took it may still be reading it
    // when the walk leaves it early, and keeps it until it notices.
    bool mine = own;
    try {
        m_sink.searching(folder.inFolder);
        if (own && !m_reader->open(folder))
            ++m_unreadable;
        const bool goOn = listMatches(folder, own, mine);
        if (!goOn) {
            if (m_ahead)
                m_ahead->drop(folder);
        } else {
            if (!own && folder.unreadable)
                ++m_unreadable;
            // The subfolder pass. A stop that came during the pattern pass (or below) enters no
            // further folder, not even the first.
            for (const std::shared_ptr<Folder>& child : folder.children) {
                if (stopped())
                    break;
                SearchFolder(*child, !m_ahead || m_ahead->enter(*child));
                if (!keepGoing())
                    break;
            }
        }
    } catch (...) {
        if (m_ahead)
            m_ahead->drop(folder);
        ReportError();
    }
    // What is left below the folder is no longer needed. A reader adds no children to a folder
    // that was dropped.
    folder.children.clear();
    folder.children.shrink_to_fit();
    if (mine)
        folder.self.reset();
}

bool FileSearch::listMatches(Folder& folder, bool own, bool& taken)
{
    std::vector<FolderMatch> slice;
    std::vector<std::shared_ptr<Folder>> children;
    for (bool more = true; more;) {
        slice.clear();
        if (own) {
            children.clear();
            more = m_reader->readSlice(folder, slice, children);
            if (!children.empty()) {
                folder.children.insert(folder.children.end(), children.begin(), children.end());
                if (m_ahead)
                    m_ahead->offer(children);
            }
        } else {
            ReadAhead::Take take = m_ahead->take(folder, slice, std::chrono::nanoseconds(0));
            if (take == ReadAhead::Take::NotYet) {
                // With one or two readers, reading is what the walk waits for, and it reads ahead
                // too rather than wait. With more, the readers wait for the walk, and a folder read
                // here would only hold it up.
                if (m_threads > HelpingThreads || !m_ahead->help(*m_reader, [this] { return keepGoing(); }))
                    take = m_ahead->take(folder, slice, SliceWait);
                if (!keepGoing())
                    return false;
                if (take == ReadAhead::Take::NotYet)
                    continue;
            }
            more = take == ReadAhead::Take::Some;
            taken = !more;
        }
        // The pump runs before each match is taken.
        for (FolderMatch& match : slice) {
            if (!keepGoing())
                return false;
            if (m_sink.rowCount() >= m_cap)
                return false;
            if (match.state == FolderMatch::State::Unlooked)
                match.state = m_reader->look(folder, match.row);
            if (match.state == FolderMatch::State::Gone)
                continue; // gone since the folder was read
            m_sink.addRow(std::move(match.row));
            m_listed.store(m_sink.rowCount(), std::memory_order_relaxed);
        }
        // And between two slices of a big folder, and once more at the end.
        if (!keepGoing())
            return false;
    }
    return true;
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
