#include "Session.h"

#include "AppError.h"
#include "ReportError.h"
#include "comments/CommentMirror.h"
#include "settings/Settings.h"
#include "store/Store.h"
#include "sync/FolderSync.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace bw::cli {

namespace {

// The folder of the running executable, as the program takes its own folder; read from
// /proc/self/exe, since blurb makes no QCoreApplication (it would cost a good part of a short
// command's start).
QString programFolder()
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

// Once a run, on standard error, so that output that a script reads stays as it was.
void sayWhatTheStoreFound()
{
    static bool said = false;
    if (const std::optional<QString>& notice = storeNetworkNotice(); notice && !said) {
        said = true;
        std::fprintf(stderr, "blurb: warning: %s\n", qUtf8Printable(*notice));
    }
    for (const MovedVolume& moved : storeMovedVolumes())
        std::fprintf(stderr, "blurb: %s\n", qUtf8Printable(movedVolumeText(moved)));
}

} // namespace

Session::Session(std::optional<QString> storeOption)
    : m_storeOption(std::move(storeOption))
{
}

Session::~Session()
{
    CloseStore();
}

const QString& Session::storePath()
{
    if (m_path.isEmpty()) {
        if (m_storeOption)
            m_path = QFileInfo(*m_storeOption).absoluteFilePath();
        else
            m_path = composeDatabasePath(storeFolderPath(programFolder()));
        DatabasePath = m_path;
    }
    return m_path;
}

bool Session::openForReading()
{
    const QString& path = storePath();
    if (!QFileInfo::exists(path)) {
        if (!m_storeOption)
            return false;
        throw systemError(ENOENT, QStringLiteral("Cannot open"), path);
    }
    OpenStore();
    sayWhatTheStoreFound();
    resumeCommentMirror();
    return true;
}

void Session::openForWriting(bool sync)
{
    const QString& path = storePath();
    if (!QFileInfo::exists(path)) {
        // The folder of a store named by --store is the user's to make: it is most likely mistyped.
        if (!m_storeOption)
            storeFolder(programFolder());
        CreateStore();
    }
    OpenStore();
    sayWhatTheStoreFound();
    // Said before anything is read or asked, in the words the windows use, rather than as the
    // engine's bare "attempt to write a readonly database" at the first write.
    if (const std::optional<AppError>& problem = storeWriteProblem())
        throw *problem;
    resumeCommentMirror();
    m_syncFolder = sync ? syncFolder() : QString();
    m_syncs = !m_syncFolder.isEmpty();
    if (m_syncs) {
        syncQuietly();
        sendWithEveryCommit(*dbDescriptions, m_syncFolder);
    }
}

void Session::finishWriting()
{
    if (m_syncs && dbDescriptions) {
        stopSendingWithCommits(*dbDescriptions);
        // The commits sent what they wrote; a sync now sends what they could not, and says why.
        if (commitsLeftSomethingToSend())
            syncQuietly();
    }
}

// Sync is a side matter of the command: what stops it is said, and the command goes on.
void Session::syncQuietly()
{
    const QString& folder = m_syncFolder;
    try {
        const SyncReport r = syncWithFolder(*dbDescriptions, folder);
        if (!r.conflicts.empty())
            std::fprintf(stderr,
                "blurb: %lld description(s) were changed here and on another machine; 'blurb conflicts' lists "
                "them\n",
                static_cast<long long>(r.conflicts.size()));
    } catch (...) {
        const AppError e = currentError();
        std::fprintf(stderr, "blurb: cannot sync through %s: %s\n", QFile::encodeName(folder).constData(),
            qUtf8Printable(e.text));
    }
}

} // namespace bw::cli
