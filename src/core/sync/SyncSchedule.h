#pragma once

#include "FolderSync.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QFileSystemWatcher;

namespace bw {

// Keeps the open store in sync while the program runs: once at the start, then, at most once a
// second, after this machine's writes and when another machine's log in the sync folder changes.
// A tick that finds a transaction open (an import, a dialog's write) waits for the next. Works on
// dbDescriptions from the window thread; does nothing while sync is off.
class SyncSchedule : public QObject {
public:
    explicit SyncSchedule(QObject* parent = nullptr);

    // Runs a sync now; false, with the reason in lastError(), when it failed.
    bool syncNow();
    // Told of every sync that ran, and of every one that failed (the text of the error).
    void setReported(std::function<void(const SyncReport&)> synced, std::function<void(const QString&)> failed);
    const QString& lastError() const { return m_lastError; }
    // What the last sync that ran did, in a line for the user; empty before the first.
    const QString& lastSummary() const { return m_lastSummary; }

private:
    void tick();
    void watch(const QString& folder);
    qint64 ownRevisions();

    QTimer m_timer;
    QFileSystemWatcher* m_watcher;
    QString m_folder;
    bool m_folderChanged = true; // a first sync at the start
    qint64 m_revisionsSeen = -1;
    QString m_lastError;
    QString m_lastSummary;
    std::function<void(const SyncReport&)> m_synced;
    std::function<void(const QString&)> m_failed;
};

} // namespace bw
