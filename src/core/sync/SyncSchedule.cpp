#include "SyncSchedule.h"

#include "AppError.h"
#include "ReportError.h"
#include "settings/Settings.h"
#include "store/Database.h"
#include "store/Store.h"

#include <QDir>
#include <QFileSystemWatcher>

namespace bw {

SyncSchedule::SyncSchedule(QObject* parent)
    : QObject(parent)
    , m_watcher(new QFileSystemWatcher(this))
{
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_folderChanged = true; });
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { m_folderChanged = true; });
    connect(&m_timer, &QTimer::timeout, this, &SyncSchedule::tick);
    m_timer.start(1000);
    QTimer::singleShot(0, this, &SyncSchedule::tick);
}

void SyncSchedule::setReported(
    std::function<void(const SyncReport&)> synced, std::function<void(const QString&)> failed)
{
    m_synced = std::move(synced);
    m_failed = std::move(failed);
}

// The store's count of revisions, which grows with every write.
qint64 SyncSchedule::ownRevisions()
{
    return dbDescriptions->scalar(R"(SELECT coalesce(max("Revision"), 0) FROM Revisions)").toLongLong();
}

void SyncSchedule::watch(const QString& folder)
{
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    if (folder.isEmpty() || !QDir(folder).exists())
        return;
    m_watcher->addPath(folder);
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("changes-*.jsonl")}, QDir::Files))
        m_watcher->addPath(dir.filePath(name));
}

void SyncSchedule::tick()
{
    if (!dbDescriptions || dbDescriptions->inTransaction())
        return;
    const QString folder = syncFolder();
    if (folder != m_folder) {
        m_folder = folder;
        m_folderChanged = true;
    }
    if (m_folder.isEmpty())
        return;
    try {
        if (!m_folderChanged && ownRevisions() == m_revisionsSeen)
            return;
    } catch (...) {
        return;
    }
    syncNow();
}

bool SyncSchedule::syncNow()
{
    m_folderChanged = false;
    const QString folder = syncFolder();
    if (folder.isEmpty() || !dbDescriptions)
        return true;
    try {
        const SyncReport report = syncWithFolder(*dbDescriptions, folder);
        m_revisionsSeen = ownRevisions();
        m_lastError.clear();
        m_lastSummary = report.folderMissing
            ? QStringLiteral("The folder is not there now; sync waits for it.")
            : QStringLiteral("Sent %1, took in %2; %3 changed here and on another machine (Changed Elsewhere).")
                  .arg(report.sent)
                  .arg(report.takenIn)
                  .arg(report.conflicts.size());
        // A new machine's log, or the folder that came back, is watched from now on.
        watch(report.folderMissing ? QString() : folder);
        if (m_synced)
            m_synced(report);
        return true;
    } catch (...) {
        m_lastError = currentError().text;
        m_lastSummary = m_lastError;
        if (m_failed)
            m_failed(m_lastError);
        return false;
    }
}

} // namespace bw
