#pragma once

#include "relink/FileStatus.h"
#include "store/DescriptionWrites.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace bw {

class Database;
class EventPump;

enum class Confidence {
    Certain, // found by its inode number, and its file handle, size and time say it is the same file
    Likely, // one candidate: by handle with another size or time (moved, then edited), or by
            // name, size and time (moved to another file system, or copied and deleted)
    Ambiguous, // several candidates: copies of that name, size and time, or several names (hard
               // links) of the one file; the user chooses
};

// The confidence's name in lower case, as blurb prints it: "certain", "likely", "ambiguous".
const char* confidenceName(Confidence confidence);

// Where a missing description's file or folder, or a moved folder's descriptions, went.
struct RelinkProposal {
    QString oldKey; // the missing key; for a moved folder, the folder's path
    QString newKey; // where it is now; empty when ambiguous
    QStringList candidates; // every path that could be it: one, or several when ambiguous
    // What the search found at each candidate, in the same order. Applying checks that it is still
    // there: a proposal goes stale when files move on between the search and the click.
    std::vector<FileIdentity> found;
    Confidence confidence = Confidence::Likely;
    // The missing descriptions it re-keys: the folder's own, when it has one, and those found below
    // it. Applying re-keys every description below oldKey, found or not.
    QStringList keys;
};

// The search for where missing files went, as one walk per file system that held them: folders
// only (getdents and d_type, as the finder reads them), starting at the nearest existing folder of
// each missing path and widening to the top of its drive (the drive list's entry that holds it, or
// else its mount point), never leaving that file system. Each entry's inode number is looked up
// among the missing ones, and a hit is confirmed by its file handle, size and modification time; a
// handle that differs is another file that got a reused inode number, never proposed. Files that
// left their file system are looked for by name, size and time: on the file systems walked, and
// then, while some are still not found, on the other hard drives of the drive list.
//
// A folder whose files turn up below one new folder is proposed as one prefix re-key.
//
// Called on the window thread (or a command line's only thread). The folders are read by reader
// threads, as many as the finder's walk uses; meanwhile the calling thread runs the pump at least
// every 5 ms, and the walk ends early when stopRequested is set, when the pump reports no open
// window, or when every missing file has been found for certain. Progress is told on the calling
// thread. Nothing is written.
class RelinkSearch {
public:
    // missing: descriptions whose status is Missing (others are ignored). The search reads their
    // identities where they are, so that the list must outlive it, unchanged.
    RelinkSearch(const std::vector<DescribedFile>& missing, EventPump& pump, const bool& stopRequested);
    RelinkSearch(std::vector<DescribedFile>&& missing, EventPump& pump, const bool& stopRequested) = delete;
    // The same over a packed list, whose keys the search reads where the list keeps them.
    RelinkSearch(const DescribedFiles& missing, EventPump& pump, const bool& stopRequested);
    RelinkSearch(DescribedFiles&& missing, EventPump& pump, const bool& stopRequested) = delete;
    ~RelinkSearch();
    RelinkSearch(const RelinkSearch&) = delete;
    RelinkSearch& operator=(const RelinkSearch&) = delete;

    // Told of each folder the walk enters, at most every 100 ms.
    void setProgress(std::function<void(const QString& folder)> progress);
    void run();
    // The walk ended before it had looked everywhere (Stop, or the window closed).
    bool stopped() const;
    qsizetype unreadableFolders() const;
    // The keys of missing descriptions whose file system the walk had not finished when it was
    // stopped: not found, but not looked for everywhere either.
    QStringList unsearched() const;
    // What was found, by old key; missing files not found have no proposal.
    std::vector<RelinkProposal> proposals() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// One re-key to apply: a proposal's old key, the candidate chosen, and what the search found there
// (nullopt: anything there will do).
struct RelinkMove {
    QString oldKey;
    QString newKey;
    std::optional<FileIdentity> found = std::nullopt;
    // Found by file handle: what it re-keys moved as it was, and keeps its recorded identities.
    bool sameFiles = false;
};

// The move of proposal p to its candidate `candidate` (a path among p.candidates).
RelinkMove relinkMoveOf(const RelinkProposal& p, const QString& candidate);

enum class RelinkOutcome {
    Applied,
    KeyTaken, // the new key already has a description: nothing was changed for this one
    Gone, // no description has the old key any more
    // Not as the search left it: something is at the old path again, or the new path is gone or
    // holds another file or folder than the one found. Nothing was changed for this one.
    Changed,
};

// Re-keys each move as rekeyPath does, texts and dates kept, all in one transaction, deeper old
// keys first so that a file that left a moved folder is re-keyed before the folder. Each move is
// looked at again first, and applied only where the old path is still missing and the new one
// still holds what was found. A move that does not hold, or whose new key is taken, is left out
// and the others are applied. Throws AppError for any other failure, and then nothing is applied;
// nothing is either when `progress` (told of the moves) stops it, and every outcome is then Gone.
std::vector<RelinkOutcome> applyRelinks(
    Database& db, const std::vector<RelinkMove>& moves, const WriteProgress& progress = {});

} // namespace bw
