#pragma once

#include "search/NameMatcher.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

#include <sys/types.h>

namespace bw {

class EventPump;

// The most rows a search lists.
inline constexpr qsizetype ResultCap = 10000;

// One row of the finder's result list: the four cells, and the bytes that name the entry on disk,
// so that a name that is not valid UTF-8 can still be opened and renamed.
struct FoundRow {
    QString name;
    QString inFolder; // the folder's path, "/" for the root; no trailing "/" otherwise
    QString size; // empty for a folder
    QString modified;
    QByteArray rawName;
    QByteArray rawFolder; // as inFolder; shared by every row of the folder
};

// Where the walk puts what it finds. Window thread only, like the walk.
class RowSink {
public:
    virtual ~RowSink() = default;
    // The rows the list holds now: the walk adds none once it reaches the cap.
    virtual qsizetype rowCount() const = 0;
    virtual void addRow(FoundRow&& row) = 0;
    // The walk has entered a folder; the status line reads "Searching " and this.
    virtual void searching(const QString& inFolder) = 0;
};

// The finder's walk of one drive, for one pattern, depth first: in each folder its own matches,
// in the order the folder lists its entries, then each of its subfolders in turn, completely.
// "." and ".." are never listed; folders that match are listed with an empty size. A symbolic
// link is listed when it matches but never followed, and the walk never leaves the file system
// it started on. A folder that cannot be read gives no rows and no message. Once the sink holds
// `cap` rows, the folder in which a further match turns up ends there (its subfolders are not
// searched) and its caller goes on with its next subfolder.
//
// Each folder is read once and its names kept for both passes. Between any two entries the walk
// calls the event pump, and it ends when the pump reports no open window or when stopRequested
// (which a handler run by the pump may set) is true. A failure that escapes a folder (from the
// sink) is reported with ReportError, ends that folder, and the walk goes on.
class FileSearch {
public:
    FileSearch(
        const QString& pattern, RowSink& sink, EventPump& pump, const bool& stopRequested, qsizetype cap = ResultCap);
    ~FileSearch();
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    // Searches the folder root (a mount point) and everything below it on its file system.
    void searchDrive(const QByteArray& root);

    // Folders that could not be read, over every drive searched.
    qsizetype unreadableFolders() const { return m_unreadable; }

private:
    struct Listing;
    // folder is the path without its trailing "/" (empty for the root); fd is its open
    // descriptor, which this call owns, or -1 when it could not be opened.
    void SearchFolder(int fd, const QByteArray& folder, size_t depth);
    Listing& listingAt(size_t depth);
    // Pumps events, then tells whether the walk goes on.
    bool keepGoing();
    bool stopped() const { return m_noWindow || m_stopRequested; }

    NameMatcher m_matcher;
    RowSink& m_sink;
    EventPump& m_pump;
    const bool& m_stopRequested;
    qsizetype m_cap;
    dev_t m_device = 0;
    qsizetype m_unreadable = 0;
    bool m_noWindow = false; // the pump once reported no open window: the walk is over
    // One listing per depth, reused from folder to folder, so that reading a folder allocates
    // only when it is bigger than any before it at that depth.
    std::vector<std::unique_ptr<Listing>> m_listings;
};

// The status line after a run, and the box when the cap was reached.
QString filesFoundText(qsizetype rows);
QString resultCapMessage();

} // namespace bw
