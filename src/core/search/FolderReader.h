#pragma once

#include "search/FileSearch.h"
#include "search/FolderScan.h"

#include <QLocale>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/types.h>

namespace bw {

class NameMatcher;

// A matching entry of a folder, as a reader found it.
struct Folder;
using FolderKey = std::vector<std::uint32_t>;

struct FolderMatch {
    enum class State : unsigned char {
        Listed, // row holds all four cells
        Gone, // the entry went away between being read and being looked at
        Unlooked, // row.bytes hold only the name: the reader knew the row could not be listed
    };
    State state = State::Listed;
    FoundRow row;
};

// One folder of a walk. Its key is the path of child positions from the drive's root (the root is
// the empty key, its third subfolder {2}, that one's first {2, 0}), so that the order of keys is
// the depth-first order in which the walk visits the folders.
//
// A reader fills matches and children slice by slice; while a folder is shared between a reader
// thread and the walk, those two lists (and the flags) are guarded by the folder's own lock.
struct Folder {
    FolderKey key;
    QByteArray path; // without its trailing "/"; empty for the root "/"
    QByteArray name; // in its parent; empty for a drive's root
    std::shared_ptr<FolderFd> parent; // until this folder is opened
    std::shared_ptr<FolderFd> self; // from the open until the walk has left the folder
    QByteArray rawFolder; // the In Folder cell's bytes, shared by every row of the folder
    QByteArray folderText; // that cell as UTF-8 (FoundRow::folderText)
    QString inFolder;

    // The reader's while it reads; the walk's once the folder is finished.
    std::uint32_t childCount = 0;
    bool unreadable = false; // it could not be opened
    bool done = false; // read to its end, or as far as it could be
    bool endsAtCap = false; // the walk will reach the cap at its last match: read no further

    // What the reader has found and the walk has not yet taken, and the folder's subfolders in the
    // order it lists them. Under `lock` while a reader thread has the folder.
    std::vector<FolderMatch> matches;
    std::vector<std::shared_ptr<Folder>> children;

    // Read-ahead bookkeeping. Whoever comes first takes a folder that waits to be read: a reader
    // thread, or the walk entering it; the walk can also drop it before either. One lock a folder,
    // so that the walk and the reader of a folder meet there, not on a lock of the whole walk.
    enum class Owner : unsigned char { Nobody, Reader, Walk, Dropped };
    std::atomic<Owner> owner{Owner::Nobody};
    std::mutex lock;
    // Under `lock`.
    bool held = false; // a reader took it and the walk has not entered it: its rows count as held
    size_t heldRows = 0; // matches handed over while held
    bool finished = false; // its reader is done with it
    bool dropped = false; // the walk will never enter it, or has left it early
};

// Orders folders and bare keys by key.
struct FolderKeyLess {
    using is_transparent = void;
    static const FolderKey& keyOf(const FolderKey& key) { return key; }
    static const FolderKey& keyOf(const std::shared_ptr<Folder>& folder) { return folder->key; }
    template <class A, class B> bool operator()(const A& a, const B& b) const { return keyOf(a) < keyOf(b); }
};

// Reads folders for a walk, one slice (one getdents64 call) at a time: it matches the names, looks
// at each match (fstatat) and makes its cells, and keeps the subfolders on the walk's file system
// as children. One reader per thread: it owns the buffer the kernel reads into.
class FolderReader {
public:
    FolderReader(const NameMatcher& matcher, dev_t device, const QLocale& locale, qsizetype cap,
        const std::atomic<qsizetype>& listed);
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // Opens the folder below its parent's descriptor (or takes the descriptor it already has) and
    // sets its In Folder texts. False when it cannot be opened: it is then unreadable and done.
    bool open(Folder& folder);

    // The next slice of an open folder: its matches and subfolders go to `slice`; children get
    // their keys from folder.childCount, which this advances. Returns false once the folder is
    // done: read to its end, a read error (what was read stands), or a match at which the list
    // will be full, since the walk ends the folder there (endsAtCap).
    bool readSlice(Folder& folder, std::vector<FolderMatch>& matches, std::vector<std::shared_ptr<Folder>>& children);

    // The cells of an entry the reader passed over (State::Unlooked).
    FolderMatch::State look(const Folder& folder, FoundRow& row) const;

    // Sets a folder's In Folder texts from its path.
    static void setFolderTexts(Folder& folder, const QByteArray& rawFolder);

private:
    // Looks at the entry `name` of the folder open as `fd`, whose raw name `bytes` hold from
    // row.begin to row.rawEnd, and appends its cells there.
    FolderMatch::State look(int fd, const char* name, const Folder& folder, QByteArray& bytes, FoundRow& row) const;

    const NameMatcher& m_matcher;
    dev_t m_device;
    QLocale m_locale;
    qsizetype m_cap;
    const std::atomic<qsizetype>& m_listed;
    FolderScan m_scan;
    // For the folder being read: the rows that the walk can still list when it enters the folder
    // (at most this many, as the list only grows), and those made so far.
    qsizetype m_room = 0;
    qsizetype m_made = 0;
};

} // namespace bw
