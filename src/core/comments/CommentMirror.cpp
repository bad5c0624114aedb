#include "CommentMirror.h"

#include "platform/WorkThreads.h"
#include "settings/Settings.h"
#include "store/DescriptionWrites.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace bw {

namespace {

using Kind = DescriptionChange::Kind;

// How long the mirror trusts the setting it read: an import hears 100,000 writes, and reading
// the file for each would cost more than the writes.
constexpr qint64 SettingMilliseconds = 1000;

bool takesOldComment(const DescriptionChange& c)
{
    return (c.kind == Kind::Rekeyed && isMirroredKey(c.oldKey) && c.oldKey != c.key)
        || (c.kind == Kind::Deleted && isMirroredKey(c.key));
}

// Whether a key whose file is not there counts as a comment that could not be written: for an
// export that was asked to write every path's comment it does; for the mirror of a write it does
// not, since a description may well be kept for a file that is elsewhere or not yet made.
enum class Gone { Reported, Quiet };

void writeComment(FileComments& comments, const QString& key, const QString& text, MirrorReport& report, Gone gone)
{
    const QByteArray path = QFile::encodeName(key);
    // Reading first is cheaper than a write, which journals the inode, and an import of
    // descriptions that came from the comments finds nearly all of them already there.
    if (comments.read(path) == text) {
        ++report.unchanged;
        return;
    }
    const CommentResult result = comments.write(path, text);
    if (result.ok())
        ++report.written;
    else if (gone == Gone::Reported || result.failure != CommentFailure::NoFile)
        report.failures.push_back({path, result});
}

void removeOurComment(FileComments& comments, const QString& key, const QString& ourText, MirrorReport& report)
{
    const QByteArray path = QFile::encodeName(key);
    CommentResult readResult;
    const std::optional<QString> current = comments.read(path, &readResult);
    if (!current) {
        // A file that is gone, or that never could carry a comment, has none to take away.
        if (!readResult.ok() && readResult.failure != CommentFailure::NoFile
            && readResult.failure != CommentFailure::NotSupported)
            report.failures.push_back({path, readResult});
        return;
    }
    if (*current != ourText) {
        ++report.kept;
        return;
    }
    const CommentResult result = comments.remove(path);
    if (result.ok())
        ++report.removed;
    else
        report.failures.push_back({path, result});
}

void mirrorOne(FileComments& comments, const DescriptionChange& c, MirrorReport& report, Gone gone = Gone::Quiet)
{
    // The old comment goes first: on a file system that ignores letter case, a re-key in case
    // alone names the same file, which must end with the new text.
    if (takesOldComment(c))
        removeOurComment(comments, c.kind == Kind::Deleted ? c.key : c.oldKey, c.oldText, report);
    if (c.kind != Kind::Deleted && isMirroredKey(c.key) && !c.text.isEmpty() && !c.fileAbsent)
        writeComment(comments, c.key, c.text, report, gone);
}

bool mirrored(const DescriptionChange& c)
{
    return isMirroredKey(c.key) || (c.kind == Kind::Rekeyed && isMirroredKey(c.oldKey));
}

// The workers and what they have to do. Each path goes to one worker, so the writes of one path
// keep their order; writes of different paths are independent. A worker takes everything queued
// for it at once, and is woken only when its queue was empty, so that an import's 100,000 writes
// cost few wake-ups and little locking.
class MirrorQueue {
public:
    MirrorQueue() { systemFileComments(); }
    ~MirrorQueue()
    {
        flush();
        for (auto& w : m_workers) {
            {
                std::lock_guard lock(w->mutex);
                w->stopping = true;
            }
            w->work.notify_one();
        }
        m_threads.join();
    }

    void hear(const DescriptionChange& c)
    {
        if (!mirrored(c) || (c.fileAbsent && !takesOldComment(c)) || !enabled())
            return;
        if (takesOldComment(c)) {
            // Whether the old path still holds our text depends on every write before this one.
            flush();
            MirrorReport report;
            mirrorOne(FileComments::current(), c, report);
            std::lock_guard lock(m_mutex);
            m_report.add(report);
            return;
        }
        startWorkers();
        {
            std::lock_guard lock(m_mutex);
            ++m_pending;
        }
        Worker& w = *m_workers[qHash(c.key) % m_workers.size()];
        bool wasEmpty;
        {
            std::lock_guard lock(w.mutex);
            wasEmpty = w.queue.empty();
            w.queue.push_back(c);
        }
        if (wasEmpty)
            w.work.notify_one();
    }

    void flush()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [&] { return m_pending == 0; });
    }

    MirrorReport take()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [&] { return m_pending == 0; });
        MirrorReport report = std::move(m_report);
        m_report = {};
        return report;
    }

private:
    struct Worker {
        std::mutex mutex;
        std::condition_variable work;
        std::vector<DescriptionChange> queue;
        bool stopping = false;
    };

    bool enabled()
    {
        const int generation = settingsGeneration();
        if (!m_settingRead.isValid() || m_settingRead.elapsed() >= SettingMilliseconds || generation != m_generation) {
            m_enabled = mirrorCommentsEnabled();
            m_generation = generation;
            m_settingRead.start();
        }
        return m_enabled;
    }

    // Window thread only, like hear().
    void startWorkers()
    {
        if (!m_workers.empty())
            return;
        const int count = workThreads();
        for (int i = 0; i < count; ++i)
            m_workers.push_back(std::make_unique<Worker>());
        m_threads.start(count, [this](int i) { run(*m_workers[size_t(i)]); });
    }

    void run(Worker& w)
    {
        std::vector<DescriptionChange> taken;
        for (;;) {
            {
                std::unique_lock lock(w.mutex);
                w.work.wait(lock, [&] { return w.stopping || !w.queue.empty(); });
                if (w.queue.empty())
                    return;
                taken.swap(w.queue);
            }
            MirrorReport report;
            FileComments& comments = FileComments::current();
            for (const DescriptionChange& c : taken)
                mirrorOne(comments, c, report);
            std::lock_guard lock(m_mutex);
            m_report.add(report);
            m_pending -= qsizetype(taken.size());
            taken.clear();
            if (m_pending == 0)
                m_idle.notify_all();
        }
    }

    std::mutex m_mutex; // guards m_pending and m_report
    std::condition_variable m_idle;
    qsizetype m_pending = 0;
    MirrorReport m_report;
    std::vector<std::unique_ptr<Worker>> m_workers;
    ThreadGroup m_threads; // one a worker
    // Window thread only: the writes are heard there.
    QElapsedTimer m_settingRead;
    int m_generation = -1;
    bool m_enabled = true;
};

MirrorQueue& queue()
{
    static MirrorQueue q;
    return q;
}

} // namespace

void MirrorReport::add(const MirrorReport& other)
{
    written += other.written;
    unchanged += other.unchanged;
    removed += other.removed;
    kept += other.kept;
    failures.insert(failures.end(), other.failures.begin(), other.failures.end());
}

bool isMirroredKey(const QString& key)
{
    return key.startsWith(QLatin1Char('/'));
}

void installCommentMirror()
{
    queue();
    setDescriptionCommittedListener([](const DescriptionChange& c) { queue().hear(c); });
}

void flushCommentMirror()
{
    queue().flush();
}

MirrorReport takeMirrorReport()
{
    return queue().take();
}

MirrorReport mirrorChangesNow(const std::vector<DescriptionChange>& changes)
{
    FileComments& comments = FileComments::current();
    const unsigned count = unsigned(workThreads());
    std::vector<std::vector<const DescriptionChange*>> shares(count);
    for (const DescriptionChange& c : changes) {
        if (mirrored(c))
            shares[qHash(c.key) % count].push_back(&c);
    }
    std::vector<MirrorReport> reports(count);
    runOnThreads(int(count), [&](int t) {
        for (const DescriptionChange* c : shares[size_t(t)])
            mirrorOne(comments, *c, reports[size_t(t)], Gone::Reported);
    });
    MirrorReport report;
    for (const MirrorReport& r : reports)
        report.add(r);
    return report;
}

} // namespace bw
