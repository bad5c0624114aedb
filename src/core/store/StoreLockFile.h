#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <mutex>
#include <optional>

namespace bw {

// Who holds a store's lock file, as the file itself says.
struct StoreLockHolder {
    QString host;
    qint64 pid = 0;
    QDateTime since; // UTC; invalid when the file does not say
};

// The lock file beside a store on a network file system: "Blurbase.mdb.lock", created atomically
// (O_EXCL), naming the host, the process and the time it was taken. SQLite's own locks cannot be
// trusted there (an NFS mount with nolock, an SMB mount with nobrl, two FUSE mounts of one folder
// keep them to themselves), so a connection holds this file for as long as it holds any lock on
// the store, reads included: a reader that sees the journal of a writer on another machine, with
// no lock of that writer in sight, would take it for a crashed one and roll it back into the store
// mid-write. One process holds it once for all of its connections; SQLite keeps those apart itself.
//
// A lock whose holder is gone is stale: a process of this host that no longer runs, at once; a lock
// of another host (or one whose text cannot be read) that has not been refreshed for
// StaleAfterSeconds, since its holder refreshes it while it works. A stale lock is set aside under
// the name "Blurbase.mdb.lock.stale-<host>-<pid>-<time>", never deleted, and the store taken.
class StoreLockFile {
public:
    static constexpr int StaleAfterSeconds = 120;
    static constexpr int RefreshSeconds = 15;

    explicit StoreLockFile(const QByteArray& path);
    StoreLockFile(const StoreLockFile&) = delete;
    StoreLockFile& operator=(const StoreLockFile&) = delete;

    const QByteArray& path() const { return m_path; }
    // Takes the lock for this process, or counts one more user when this process holds it already.
    // Returns false, and changes nothing, when another process holds it. Throws nothing: a lock
    // that cannot be created for another reason (a read-only share) is reported as held by none,
    // and the caller's write then fails with SQLite's own error.
    // `fresh` tells the caller that no connection of this process held it until now.
    bool acquire(bool& fresh);
    // One user fewer; the last one removes the file, but only while it is still this process's.
    void release();
    // Refreshes the file's time while this process holds it, at most every RefreshSeconds.
    void refreshIfDue();
    bool heldHere() const;
    // Who holds it now, as its file says; nothing when no one does.
    std::optional<StoreLockHolder> holder() const;
    // The name a stale lock was last set aside under, for the report; empty when none was.
    QByteArray lastSetAside() const;

    // The one lock file of the store at storePath in this process (storePath + ".lock").
    static StoreLockFile& of(const QByteArray& storePath);

private:
    enum class Take { Taken, Held, Failed };
    Take tryCreate();
    bool setAsideIfStale();
    // Removes the files named as set-aside locks that hold this process's lock text.
    void removeSetAsideCopiesOfOurs();

    QByteArray m_path;
    QByteArray m_text;
    QByteArray m_setAside;
    int m_users = 0;
    qint64 m_lastRefresh = 0;
    mutable std::mutex m_mutex;
};

// "process 1234 on host alpha, since 3 January 2027 17:55:02 UTC": who holds a store, for a message.
QString describeLockHolder(const StoreLockHolder& holder);

} // namespace bw
