#pragma once

#include "platform/WorkThreads.h"
#include "search/NameMatcher.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <sys/types.h>

namespace bw {

class EventPump;

// The most rows a search lists.
inline constexpr qsizetype ResultCap = 10000;

// One row of the finder's result list: its four cells as UTF-8, and the bytes that name the entry
// on disk, so that a name that is not valid UTF-8 can still be opened and renamed. The thread that
// finds the entry makes the cells, in one block, so that the list takes a row as one copy of its
// bytes, without a conversion.
struct FoundRow {
    QByteArray rawFolder; // shared by every row of the folder
    // The In Folder cell: the folder's path, "/" for the root, no trailing "/" otherwise; the
    // bytes of rawFolder when they are valid UTF-8. Shared by every row of the folder.
    QByteArray folderText;
    // From begin to end: the entry's name as on disk; the Name cell, only when that name is not
    // valid UTF-8 (else the name is the cell); the Size cell (empty for a folder); the Modified
    // cell. The rows that a reader makes from one read of a folder share one block, each its own
    // stretch of it, so that a row costs no allocation of its own, and no free on another thread.
    QByteArray bytes;
    std::uint32_t begin = 0;
    std::uint32_t rawEnd = 0;
    std::uint32_t nameBegin = 0;
    std::uint32_t nameEnd = 0;
    std::uint32_t sizeEnd = 0;
    std::uint32_t end = 0;
    // What the Size and Modified cells show, as numbers, for sorting: bytes (-1 for a folder, which
    // shows no size) and seconds since 1970.
    std::int64_t sizeBytes = -1;
    std::int64_t modifiedSeconds = 0;
    // False for a row of a walk that leaves the attributes for later (FileSearch::Attributes::Later):
    // the Size and Modified cells are empty and the numbers unset, whatever the entry is.
    bool hasAttributes = true;

    QByteArrayView rawNameView() const { return QByteArrayView(bytes).sliced(begin, rawEnd - begin); }
    QByteArray rawName() const { return rawNameView().toByteArray(); }
    QByteArrayView nameUtf8() const { return QByteArrayView(bytes).sliced(nameBegin, nameEnd - nameBegin); }
    QByteArrayView sizeUtf8() const { return QByteArrayView(bytes).sliced(nameEnd, sizeEnd - nameEnd); }
    QByteArrayView modifiedUtf8() const { return QByteArrayView(bytes).sliced(sizeEnd, end - sizeEnd); }
    QString name() const { return QString::fromUtf8(nameUtf8()); }
    QString inFolder() const { return QString::fromUtf8(folderText); }
    QString size() const { return QString::fromUtf8(sizeUtf8()); }
    QString modified() const { return QString::fromUtf8(modifiedUtf8()); }
};

// Where the walk puts what it finds. Window thread only, like the walk.
class RowSink {
public:
    virtual ~RowSink() = default;
    // The rows the list holds now: the walk adds none once it reaches the cap. It must not go down
    // during a walk, since readers ahead of the walk stop making rows that cannot be listed.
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
// Each folder is read once, a slice (one getdents64 call) at a time, and what both passes need is
// kept from it: its matches with their cells, and its subfolders on the same file system. Between
// any two matches, between two slices of a folder and between two subfolders the walk calls the
// event pump, so that it keeps its interval even in a folder of a million entries; the walk ends
// when the pump reports no open window or when stopRequested (which a handler run by the pump may
// set) is true. A failure that escapes a folder (from the sink) is reported with ReportError, ends
// that folder, and the walk goes on.
//
// threads is the number of threads that read folders. With more than one, readers read folders
// ahead of the walk (FolderWalk): up to three threads, the walk and threads - 1 readers, the walk
// reading too while it waits; from four on, as many readers, and the walk's thread only takes what
// they read in its order, which is then what they wait for. Either way the rows, their order, the
// cap, the stop and the sink's calls stay exactly those of one thread, all on the caller's thread. A stop, the end of
// the window, the cap (for the folders it cuts off) and the end of the drive cancel the readers' outstanding work;
// searchDrive returns only once every reader has ended. Readers see a folder as it was when they read it, which may be
// a little before the walk comes to it.
//
// With Attributes::Later a match is listed with its name and folder alone, as the readers found
// it, without looking at the entry: its size and time are the sink's to fetch (FoundEntries), and
// an entry that goes away before the walk lists it is listed all the same.
class FileSearch {
public:
    enum class Attributes { Now, Later };
    FileSearch(const QString& pattern, RowSink& sink, EventPump& pump, const bool& stopRequested,
        qsizetype cap = ResultCap, int threads = workThreads(), Attributes attributes = Attributes::Now);
    ~FileSearch();

    // How many folders readers may have read before the walk enters them (enough for them to go on
    // through a pump of the window), and how many of their matches (each with its cells, a few
    // hundred bytes) they may hold.
    static constexpr size_t ReadAheadFolders = 1024;
    static constexpr size_t ReadAheadRows = 2048;
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    // Searches the folder root (a mount point) and everything below it on its file system.
    void searchDrive(const QByteArray& root);

    // Folders that could not be read, over every drive searched.
    qsizetype unreadableFolders() const { return m_unreadable; }

private:
    class Find;

    bool stopped() const { return m_noWindow || m_stopRequested; }

    NameMatcher m_matcher;
    RowSink& m_sink;
    EventPump& m_pump;
    const bool& m_stopRequested;
    qsizetype m_cap;
    int m_threads;
    bool m_lookLater;
    QLocale m_locale; // the cells' locale, read once on the caller's thread
    qsizetype m_unreadable = 0;
    bool m_noWindow = false; // the pump once reported no open window: the walk is over
    std::atomic<qsizetype> m_listed{0}; // the sink's rows, for the readers
};

// The status line after a run, and the box when the cap was reached.
QString filesFoundText(qsizetype rows);
QString resultCapMessage();

} // namespace bw
