#include "FileSearch.h"

#include "ReportError.h"
#include "platform/DirHandle.h"
#include "platform/EventPump.h"
#include "platform/FileOps.h"
#include "search/RowCells.h"

#include <QFile>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace bw {

// A folder's entries as read: the names one after another, each ended by a NUL so that it can
// be handed to fstatat and openat as it is.
struct FileSearch::Listing {
    struct Entry {
        size_t offset;
        size_t length;
        unsigned char type; // d_type
    };
    std::string names;
    std::vector<Entry> entries;

    const char* name(const Entry& e) const { return names.data() + e.offset; }
    QByteArrayView view(const Entry& e) const { return QByteArrayView(name(e), qsizetype(e.length)); }

    void read(DIR* dir)
    {
        names.clear();
        entries.clear();
        // A read error part-way keeps what was read: the folder is searched as far as it could be.
        while (const dirent* d = ::readdir(dir)) {
            if (isDotOrDotDot(d->d_name))
                continue;
            const size_t length = std::strlen(d->d_name);
            entries.push_back({names.size(), length, d->d_type});
            names.append(d->d_name, length + 1);
        }
    }
};

FileSearch::FileSearch(const QString& pattern, RowSink& sink, EventPump& pump, const bool& stopRequested, qsizetype cap)
    : m_matcher(pattern.toUtf8())
    , m_sink(sink)
    , m_pump(pump)
    , m_stopRequested(stopRequested)
    , m_cap(cap)
{
}

FileSearch::~FileSearch() = default;

FileSearch::Listing& FileSearch::listingAt(size_t depth)
{
    while (m_listings.size() <= depth)
        m_listings.push_back(std::make_unique<Listing>());
    return *m_listings[depth];
}

bool FileSearch::keepGoing()
{
    if (m_pump.pumpEvents() <= 0)
        m_noWindow = true;
    return !stopped();
}

void FileSearch::searchDrive(const QByteArray& root)
{
    // Each level of the walk holds its folder open.
    raiseOpenFileLimit();
    QByteArray folder = root;
    while (folder.endsWith('/'))
        folder.chop(1);
    int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        m_device = st.st_dev;
    } else if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    SearchFolder(fd, folder, 0);
}

void FileSearch::SearchFolder(int fd, const QByteArray& folder, size_t depth)
{
    DirHandle dir(fd >= 0 ? ::fdopendir(fd) : nullptr);
    if (fd >= 0 && !dir)
        ::close(fd);
    if (!dir)
        ++m_unreadable;
    try {
        const QByteArray rawFolder = folder.isEmpty() ? QByteArrayLiteral("/") : folder;
        const QString inFolder = QFile::decodeName(rawFolder);
        m_sink.searching(inFolder);

        Listing& listing = listingAt(depth);
        if (dir) {
            listing.read(dir.get());
        } else {
            listing.names.clear();
            listing.entries.clear();
        }
        const int dirFd = dir ? ::dirfd(dir.get()) : -1;
        const size_t count = listing.entries.size();

        // The pattern pass: the pump runs before each match is taken, and once more at the end.
        for (size_t i = 0;; ++i) {
            if (!keepGoing())
                break;
            while (i < count && !m_matcher.matches(listing.view(listing.entries[i])))
                ++i;
            if (i == count)
                break;
            if (m_sink.rowCount() >= m_cap)
                return;
            const Listing::Entry& e = listing.entries[i];
            struct stat st;
            if (::fstatat(dirFd, listing.name(e), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since the folder was read
            FoundRow row;
            row.rawName = QByteArray(listing.name(e), qsizetype(e.length));
            row.name = QFile::decodeName(row.rawName);
            row.rawFolder = rawFolder;
            row.inFolder = inFolder;
            if (!S_ISDIR(st.st_mode))
                row.size = sizeText(st.st_size);
            row.modified = modifiedText(st.st_mtim.tv_sec);
            m_sink.addRow(std::move(row));
        }

        // The subfolder pass, over the same entries: the pump runs after each entry. A stop that
        // came during the pattern pass (or below) enters no further folder, not even the first.
        const QByteArray prefix = folder + '/';
        for (size_t i = 0; i < count; ++i) {
            if (stopped())
                break;
            const Listing::Entry& e = listing.entries[i];
            if (e.type == DT_DIR || e.type == DT_UNKNOWN) {
                struct stat st;
                // AT_NO_AUTOMOUNT: looking at a mount point must not mount what it would lead to,
                // since another file system is never entered anyway.
                if (::fstatat(dirFd, listing.name(e), &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0
                    && S_ISDIR(st.st_mode) && st.st_dev == m_device) {
                    const int child = ::openat(dirFd, listing.name(e), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                    QByteArray path = prefix;
                    path.append(listing.view(e));
                    SearchFolder(child, path, depth + 1);
                }
            }
            if (!keepGoing())
                break;
        }
    } catch (...) {
        ReportError();
    }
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
