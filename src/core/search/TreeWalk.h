#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <sys/types.h>

namespace bw {

class EventPump;

// A visit of every entry at or below a folder, depth first, each subfolder walked where its entry
// comes, through the finder's walk (FolderWalk): it stays on the folder's file system, never
// follows a symbolic link (links are visited as links), reads each folder once, and skips and
// counts the folders it cannot read. Readers read folders ahead; every visit is on the caller's
// thread, in the order one thread alone would make. With a pump it lets the
// window's events run between entries, and ends when the pump reports no open window or when
// stopRequested (which a handler run by the pump may set) is true. Without one it runs to the end.
class TreeWalk {
public:
    struct Entry {
        const QByteArray& path; // the full path
        QByteArrayView name; // its last part
        bool isFolder;
        bool isLink;
    };
    using Visitor = std::function<void(const Entry&)>;
    // Called as the walk enters a folder, with its path: for a status line.
    using Progress = std::function<void(const QByteArray& folder)>;

    TreeWalk(EventPump* pump, const bool* stopRequested);

    // Visits root itself first, then everything below it. A root that is a link to a folder is
    // walked as that folder, under its own path.
    void walk(const QByteArray& root, const Visitor& visit, const Progress& progress = {});

    qsizetype unreadableFolders() const { return m_unreadable; }
    // The walk ended before it had seen everything.
    bool stopped() const { return m_ended || (m_stopRequested && *m_stopRequested); }

private:
    class EveryEntry;
    bool keepGoing();

    EventPump* m_pump;
    const bool* m_stopRequested;
    qsizetype m_unreadable = 0;
    bool m_ended = false;
};

} // namespace bw
