#include "CommentMirror.h"

#include "comments/CopyRule.h"
#include "exchange/DescriptIon.h"
#include "exchange/DescriptIonCopies.h"
#include "platform/WorkThreads.h"
#include "settings/Settings.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/DescriptionsBelow.h"
#include "store/Store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace bw {

namespace {

using Kind = DescriptionChange::Kind;

// How long the mirror trusts the setting it read: an import hears 100,000 writes, and reading
// the file for each would cost more than the writes.
constexpr qint64 SettingMilliseconds = 1000;
// Below this many, what the workers learnt waits for the next write's transaction instead of
// costing a sync of its own at the end: the next start checks those few comments again, finds
// them holding their text, and records it with its own write. 2,000 single `blurb set`s then
// cost no second sync each.
constexpr qsizetype RecordOnItsOwn = 64;
// How long a worker trusts what it found of a folder's descript.ion.
constexpr qint64 HoldsMilliseconds = 2000;
// Work held back for one hand-over to the workers is bounded, so that they start on a large
// commit's while the rest of it is still heard.
constexpr qsizetype OutboxLimit = 4096;

CopyText copyTextOf(const QString& text)
{
    return text.isEmpty() ? CopyText() : CopyText(text);
}

// One path's comment to bring to its target.
struct CopyWork {
    QString path;
    CopyText target;
    CopyText written; // what Blurbwise last wrote there, as known when the work was given out
    bool force = false;
    bool reportGone = false; // a file that is not there is a failure (an export), not a key kept for later
    bool entries = false; // the descript.ion line too, where one is kept
    CopyText entryWritten;
    // Whether the store held a row for the copy when the work was given out (a change of a
    // description that was there); without one there is none to take away when it is done.
    bool commentRow = true;
    bool entryRow = true;
};

struct CopyOutcome {
    enum class Result { Holds, ChangedElsewhere, Failed };
    QString path;
    CopyText target;
    CopyText written;
    Result result = Result::Failed;
    QString found;
    bool entries = false;
    bool commentsUnsupported = false;
    CopyText entryWritten;
    bool commentRow = true;
    bool entryRow = true;
    EntryOutcome entry{EntryOutcome::Result::NotThere, {}, {}};
};

// Each path goes to one worker, so the work of one path keeps its order; a path and the same path
// in other letter case go to the same one, since a file system that ignores case names one file.
// The paths of one folder go to one worker too: where its descript.ion is kept current, that
// worker reads and rewrites the file once for all of them, instead of every worker in turn once
// for its share (100,000 files of one folder cost minutes that way).
unsigned workerOf(const QString& path, size_t count)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return unsigned(qHash(QStringView(path).left(std::max<qsizetype>(slash, 1)).toString().toCaseFolded()) % count);
}

// The workers and what they have to do. A worker takes everything queued for it at once, and is
// woken only when its queue was empty, so that an import's 100,000 writes cost few wake-ups and
// little locking.
class Mirror final : public DescriptionWriteWatch {
public:
    Mirror() { systemFileComments(); }
    ~Mirror() override
    {
        waitIdle();
        for (auto& w : m_workers) {
            {
                std::lock_guard lock(w->mutex);
                w->stopping = true;
            }
            w->work.notify_one();
        }
        m_threads.join();
    }

    void beforeWrite(Database& db, const QString& key) override
    {
        if (!isMirroredKey(key) || !enabled())
            return;
        if (m_waiting.load() > 0)
            record(db);
        m_toldBefore = true;
        if (m_entries)
            noteCopiesBeforeWrite(db, key, {CopyKind::Comment, CopyKind::DescriptIonEntry});
        else
            noteCopiesBeforeWrite(db, key, {CopyKind::Comment});
    }

    void afterWrite(Database& db, const QString& storedKey, bool absent) override
    {
        const bool toldBefore = std::exchange(m_toldBefore, false);
        if (!isMirroredKey(storedKey) || !enabled())
            return;
        // A write that added its key had nothing to note before it, and so no turn yet to record
        // what the workers learnt; a stored key's is recorded before the write, whose old text
        // the record may need.
        if (!toldBefore && m_waiting.load() > 0)
            record(db);
        // A path that names nothing has no comment to write; the copies' rows noted before the
        // write still say what was last written there, should the file come back.
        if (absent)
            return;
        // Queued, and its copies' rows read, once for the whole transaction just before it
        // commits (finishBatch): an import's batch costs two statements, not two a record. The
        // rows can only have changed since by this transaction's own statements.
        m_written[storedKey] = Written();
        if (!db.inTransaction()) {
            Batch alone;
            alone.db = &db;
            alone.paths.push_back(storedKey);
            finishBatch(alone);
            return;
        }
        batchOf(db).paths.push_back(storedKey);
    }

    // Every key of a folder's re-key is a full path, so each is mirrored.
    void beforeRekey(Database& db) override
    {
        if (!enabled())
            return;
        if (m_waiting.load() > 0)
            record(db);
        if (m_entries)
            noteCopiesBeforeRekey(db, {CopyKind::Comment, CopyKind::DescriptIonEntry});
        else
            noteCopiesBeforeRekey(db, {CopyKind::Comment});
    }

    void afterRekey(Database& db) override
    {
        if (!enabled())
            return;
        queueMirrorOfRekeyed(db);
        for (WrittenCopies& c : writtenCopiesOfRekeyed(db))
            m_written[c.path] = {std::move(c.comment), m_entries ? std::move(c.entry) : CopyText()};
    }

    void hear(const DescriptionChange& c)
    {
        if (!dbDescriptions || !enabled())
            return;
        Database& db = *dbDescriptions;
        // The old path first: on a file system that ignores letter case, a re-key in case alone
        // names the same file, which must end with the new text.
        if (c.kind == Kind::Rekeyed && c.oldKey != c.key && isMirroredKey(c.oldKey))
            give(db, c.oldKey, std::nullopt);
        if (isMirroredKey(c.key) && !c.absent)
            give(db, c.key, c.kind == Kind::Deleted ? CopyText() : copyTextOf(c.text));
    }

    // A change of a path that names nothing, other than a re-key (whose old path's comment may
    // have to go), has nothing to bring to the files.
    bool wants(const DescriptionChange* c) { return enabled() && !(c && c->absent && c->kind == Kind::Stored); }

    void resume()
    {
        if (!dbDescriptions || storeWriteProblem() || !enabled())
            return;
        Database& db = *dbDescriptions;
        try {
            for (const QString& path : queuedPaths(db))
                give(db, path, storedCopyText(db, path));
        } catch (const AppError&) {
            // A store that cannot be read here fails at the command's own first read, in its words.
        }
        waitIdle();
        // The work was another process's, which reported it, or was killed before it could: the
        // report of this one tells of its own writes.
        std::lock_guard lock(m_mutex);
        m_report = {};
    }

    // Work given by the user's choice or an export, whose copy holds `written` as far as the
    // store knows when no row says otherwise.
    void giveNow(Database& db, const QString& path, const CopyText& target, const CopyText& presumed, bool force,
        bool reportGone, bool entries)
    {
        const std::optional<CopyRow> row = copyRow(db, path, CopyKind::Comment);
        CopyWork work{path, target, row ? row->written : presumed, force, reportGone, entries, presumed};
        if (entries) {
            if (const std::optional<CopyRow> entryRow = copyRow(db, path, CopyKind::DescriptIonEntry))
                work.entryWritten = entryRow->written;
        }
        dispatch(std::move(work));
    }

    bool entriesKept()
    {
        enabled();
        return m_entries;
    }

    void waitIdle()
    {
        send();
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [&] { return m_pending == 0; });
    }

    void flush(MirrorFlush how)
    {
        waitIdle();
        const qsizetype waiting = m_waiting.load();
        if (waiting == 0 || !dbDescriptions || storeWriteProblem())
            return;
        if (how == MirrorFlush::WhenWorthIt && waiting < RecordOnItsOwn)
            return;
        try {
            Transaction t(*dbDescriptions);
            record(*dbDescriptions);
            t.commit();
        } catch (const AppError&) {
            // The queue keeps its entries, and the next start looks at those comments again.
        }
    }

    MirrorReport take()
    {
        waitIdle();
        std::lock_guard lock(m_mutex);
        MirrorReport report = std::move(m_report);
        m_report = {};
        return report;
    }

    void putBack(const MirrorReport& report)
    {
        std::lock_guard lock(m_mutex);
        m_report.add(report);
    }

private:
    struct Worker {
        std::mutex mutex;
        std::condition_variable work;
        std::vector<CopyWork> queue;
        bool stopping = false;
        // Worker thread only: paths whose last work failed, with what their comment still holds.
        QHash<QString, CopyText> stuck;
        // Worker thread only: which folders hold a descript.ion, as last looked at.
        QHash<QString, bool> holdsDescriptIon;
        QElapsedTimer holdsRead;
    };
    struct InFlight {
        int count = 0;
        CopyText target;
    };
    struct Batch {
        Database* db = nullptr;
        std::vector<QString> paths;
        bool done = false;
    };
    struct SendToken {
        bool ran = false;
    };
    // What the copies held as a write left them, from its transaction to its hearing.
    struct Written {
        CopyText comment;
        CopyText entry;
        bool commentRow = false;
        bool entryRow = false;
    };

    bool enabled()
    {
        const int generation = settingsGeneration();
        if (!m_settingRead.isValid() || m_settingRead.elapsed() >= SettingMilliseconds || generation != m_generation) {
            m_enabled = mirrorCommentsEnabled();
            m_entries = m_enabled && keepDescriptIonCurrent();
            m_generation = generation;
            m_settingRead.start();
        }
        return m_enabled;
    }

    // Window thread only. Work on a path that has work still out expects the comment to hold
    // what that work brings, which the store does not know yet.
    void give(Database& db, const QString& path, const CopyText& target)
    {
        CopyText written;
        CopyText entryWritten;
        bool commentRow = true;
        bool entryRow = true;
        auto it = m_inFlight.constFind(path);
        const auto known = m_written.constFind(path);
        if (it != m_inFlight.constEnd()) {
            written = it->target;
            entryWritten = it->target;
        } else if (known != m_written.constEnd()) {
            written = known->comment;
            entryWritten = known->entry;
            commentRow = known->commentRow;
            entryRow = known->entryRow;
        } else {
            try {
                if (std::optional<CopyRow> row = copyRow(db, path, CopyKind::Comment))
                    written = row->written;
                if (m_entries)
                    if (std::optional<CopyRow> row = copyRow(db, path, CopyKind::DescriptIonEntry))
                        entryWritten = row->written;
            } catch (const AppError&) {
                return; // the queue keeps the path for the next start
            }
        }
        if (known != m_written.constEnd())
            m_written.erase(known);
        dispatch({path, target, written, false, false, m_entries, entryWritten, commentRow, entryRow});
    }

    void dispatch(CopyWork work)
    {
        startWorkers();
        InFlight& f = m_inFlight[work.path];
        ++f.count;
        f.target = work.target;
        m_outbox[workerOf(work.path, m_workers.size())].push_back(std::move(work));
        ++m_outboxCount;
        // A commit's changes are heard one after another; while the send that ends them is to
        // come, they are handed to the workers together, not each with a lock and a wake-up.
        const std::shared_ptr<SendToken> token = m_sendToken.lock();
        if (!token || token->ran || m_outboxCount >= OutboxLimit)
            send();
    }

    void send()
    {
        if (m_outboxCount == 0)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_pending += m_outboxCount;
        }
        m_outboxCount = 0;
        for (size_t i = 0; i < m_outbox.size(); ++i) {
            std::vector<CopyWork>& out = m_outbox[i];
            if (out.empty())
                continue;
            Worker& w = *m_workers[i];
            bool wasEmpty;
            {
                std::lock_guard lock(w.mutex);
                wasEmpty = w.queue.empty();
                if (wasEmpty)
                    w.queue.swap(out);
                else
                    w.queue.insert(
                        w.queue.end(), std::make_move_iterator(out.begin()), std::make_move_iterator(out.end()));
            }
            out.clear();
            if (wasEmpty)
                w.work.notify_one();
        }
    }

    // The transaction's paths, gathered by afterWrite until it commits.
    Batch& batchOf(Database& db)
    {
        std::shared_ptr<Batch> batch = m_batch.lock();
        if (!batch || batch->done || batch->db != &db) {
            batch = std::make_shared<Batch>();
            batch->db = &db;
            m_batch = batch;
            db.beforeCommit([this, batch] { finishBatch(*batch); });
        }
        return *batch;
    }

    // Inside the transaction, just before it commits (or alone, outside one): the batch's paths
    // join the queue, and the copies' rows that some of them have are read for their hearing. A
    // throw fails the commit, as the write's own statements would.
    void finishBatch(Batch& batch)
    {
        batch.done = true;
        if (batch.paths.empty())
            return;
        Database& db = *batch.db;
        queueMirror(db, batch.paths);
        for (PathCopyRows& p : copyRowsOf(db, batch.paths)) {
            Written& w = m_written[p.path];
            w.comment = p.rows.comment ? p.rows.comment->written : CopyText();
            w.commentRow = p.rows.comment.has_value();
            w.entry = p.rows.entry ? p.rows.entry->written : CopyText();
            w.entryRow = p.rows.entry.has_value();
        }
        // Queued after every write's announcement, so it runs once they have all been heard. A
        // transaction that rolls back drops it, and the changes are then handed over at once.
        if (db.inTransaction()) {
            auto token = std::make_shared<SendToken>();
            m_sendToken = token;
            db.afterCommit([this, token] {
                token->ran = true;
                send();
            });
        }
        std::vector<QString>().swap(batch.paths);
    }

    // Window thread only, inside a transaction: what the workers learnt goes into the store, and
    // the paths whose comments hold their descriptions leave the queue.
    void record(Database& db)
    {
        std::vector<CopyOutcome> outcomes;
        {
            std::lock_guard lock(m_mutex);
            outcomes.swap(m_outcomes);
            m_waiting = 0;
        }
        std::vector<QString> done;
        try {
            for (const CopyOutcome& o : outcomes) {
                bool last = true;
                auto it = m_inFlight.find(o.path);
                if (it != m_inFlight.end()) {
                    last = --it->count <= 0;
                    if (last)
                        m_inFlight.erase(it);
                }
                // The common case, a new description whose copies now hold it: no row to take
                // away, and its target is the path's description, since no later write of it was
                // given out or made (m_written holds the writes not heard yet). Only the queue
                // entry goes, without reading the description back.
                const bool entryDone = !o.entries
                    || (!o.entryRow
                        && (o.entry.result == EntryOutcome::Result::Holds
                            || o.entry.result == EntryOutcome::Result::NotThere));
                if (last && o.result == CopyOutcome::Result::Holds && !o.commentRow && entryDone
                    && !m_written.contains(o.path)) {
                    done.push_back(o.path);
                    continue;
                }
                const CopyText stored = storedCopyText(db, o.path);
                if (o.result == CopyOutcome::Result::Holds)
                    recordCopyHolds(db, o.path, CopyKind::Comment, o.target, stored, o.commentRow);
                else if (o.result == CopyOutcome::Result::ChangedElsewhere)
                    recordChangedElsewhere(db, o.path, CopyKind::Comment, o.written, o.found);
                if (o.entries) {
                    switch (o.entry.result) {
                    case EntryOutcome::Result::Holds:
                        recordCopyHolds(db, o.path, CopyKind::DescriptIonEntry, o.target, stored, o.entryRow);
                        break;
                    case EntryOutcome::Result::ChangedElsewhere:
                        recordChangedElsewhere(db, o.path, CopyKind::DescriptIonEntry, o.entryWritten, o.entry.found);
                        break;
                    case EntryOutcome::Result::NotThere:
                        if (o.entryRow)
                            forgetCopy(db, o.path, CopyKind::DescriptIonEntry);
                        break;
                    case EntryOutcome::Result::Failed:
                        break;
                    }
                }
                finishQueued(db, o.path, o.target, stored);
            }
            forgetQueued(db, done);
        } catch (const AppError&) {
            // What was not recorded stays queued; the next start looks at those comments again.
        }
    }

    // Window thread only, like hear().
    void startWorkers()
    {
        if (!m_workers.empty())
            return;
        const int count = workThreads();
        for (int i = 0; i < count; ++i)
            m_workers.push_back(std::make_unique<Worker>());
        m_outbox.resize(size_t(count));
        m_threads.start(count, [this](int i) { run(*m_workers[size_t(i)]); });
    }

    static CopyOutcome mirrorOne(FileComments& comments, Worker& w, const CopyWork& c, MirrorReport& report)
    {
        CopyOutcome outcome;
        outcome.path = c.path;
        outcome.target = c.target;
        outcome.written = c.written;
        const QByteArray path = QFile::encodeName(c.path);
        auto stuck = w.stuck.constFind(c.path);
        const CopyText written = stuck != w.stuck.constEnd() ? *stuck : c.written;
        CommentResult readResult;
        const CopyText current = comments.read(path, &readResult);
        outcome.entries = c.entries;
        outcome.entryWritten = c.entryWritten;
        outcome.commentRow = c.commentRow;
        outcome.entryRow = c.entryRow;
        outcome.commentsUnsupported = readResult.failure == CommentFailure::NotSupported;
        if (outcome.commentsUnsupported && c.entries) {
            // The descript.ion is this file's copy, since its file system keeps no comments.
            outcome.result = CopyOutcome::Result::Holds;
            return outcome;
        }
        if (!current && !readResult.ok()) {
            // A file that is gone has no comment to bring along; one that never could carry a
            // comment has none to take away.
            const bool nothingThere = readResult.failure == CommentFailure::NoFile
                || (readResult.failure == CommentFailure::NotSupported && !c.target);
            if (nothingThere) {
                if (c.target && c.reportGone)
                    report.failures.push_back({path, readResult});
                outcome.result = c.target ? CopyOutcome::Result::Failed : CopyOutcome::Result::Holds;
                return outcome;
            }
            if (readResult.failure != CommentFailure::NotSupported) {
                report.failures.push_back({path, readResult});
                return outcome;
            }
            // A file system that keeps no comments says so again at the write, with the reason.
        }
        CommentResult result;
        switch (copyAction(c.target, written, current, c.force)) {
        case CopyAction::None:
            ++report.unchanged;
            outcome.result = CopyOutcome::Result::Holds;
            w.stuck.remove(c.path);
            return outcome;
        case CopyAction::Keep:
            ++report.kept;
            report.changedElsewhere.push_back({c.path, c.target, *current});
            outcome.result = CopyOutcome::Result::ChangedElsewhere;
            outcome.found = *current;
            return outcome;
        case CopyAction::Write:
            result = comments.write(path, *c.target);
            break;
        case CopyAction::Remove:
            result = comments.remove(path);
            break;
        }
        if (result.ok()) {
            ++(c.target ? report.written : report.removed);
            outcome.result = CopyOutcome::Result::Holds;
            w.stuck.remove(c.path);
        } else {
            if (c.reportGone || result.failure != CommentFailure::NoFile)
                report.failures.push_back({path, result});
            w.stuck.insert(c.path, current);
        }
        return outcome;
    }

    // The descript.ion lines of the work, one rewrite of each folder's file. A folder's line is
    // kept where it holds a descript.ion, or where its file system keeps no comments.
    static void keepEntriesCurrent(
        Worker& w, const std::vector<CopyWork>& work, std::vector<CopyOutcome>& outcomes, MirrorReport& report)
    {
        struct Folder {
            std::vector<size_t> items;
            std::vector<EntryWork> entries;
            bool create = false;
        };
        std::map<QString, Folder> folders;
        QHash<QString, bool>& holds = w.holdsDescriptIon;
        // A worker looks again after a while: another program may have made or removed one.
        if (!w.holdsRead.isValid() || w.holdsRead.elapsed() > HoldsMilliseconds) {
            holds.clear();
            w.holdsRead.start();
        }
        for (size_t i = 0; i < work.size(); ++i) {
            const CopyWork& c = work[i];
            if (!c.entries)
                continue;
            const qsizetype slash = c.path.lastIndexOf(QLatin1Char('/'));
            const QString folder = slash == 0 ? QStringLiteral("/") : c.path.left(slash);
            const QString name = c.path.mid(slash + 1);
            if (name.isEmpty() || name.compare(QLatin1String(DescriptIonFileName), Qt::CaseInsensitive) == 0)
                continue;
            auto known = holds.find(folder);
            if (known == holds.end())
                known = holds.insert(folder, folderHoldsDescriptIon(folder));
            const bool unsupported = outcomes[i].commentsUnsupported;
            if (!*known && !unsupported)
                continue;
            Folder& f = folders[folder];
            f.items.push_back(i);
            f.entries.push_back({name, c.target, c.entryWritten, c.force});
            f.create = f.create || (unsupported && c.target);
        }
        for (auto& [folder, f] : folders) {
            const std::vector<EntryOutcome> done = updateDescriptIon(folder, f.entries, f.create).outcomes;
            for (size_t k = 0; k < f.items.size(); ++k) {
                CopyOutcome& o = outcomes[f.items[k]];
                o.entry = done[k];
                if (done[k].result == EntryOutcome::Result::ChangedElsewhere)
                    report.changedElsewhere.push_back({o.path, o.target, done[k].found, CopyKind::DescriptIonEntry});
                else if (done[k].result == EntryOutcome::Result::Failed) {
                    report.entryFailures << done[k].error;
                    // Neither copy holds the text: the comment's reason is told too.
                    if (o.commentsUnsupported)
                        report.failures.push_back({QFile::encodeName(o.path), {CommentFailure::NotSupported, ENOTSUP}});
                }
            }
        }
    }

    void run(Worker& w)
    {
        std::vector<CopyWork> taken;
        std::vector<CopyOutcome> outcomes;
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
            for (const CopyWork& c : taken)
                outcomes.push_back(mirrorOne(comments, w, c, report));
            keepEntriesCurrent(w, taken, outcomes, report);
            std::lock_guard lock(m_mutex);
            m_report.add(report);
            m_outcomes.insert(
                m_outcomes.end(), std::make_move_iterator(outcomes.begin()), std::make_move_iterator(outcomes.end()));
            m_waiting = qsizetype(m_outcomes.size());
            m_pending -= qsizetype(taken.size());
            taken.clear();
            outcomes.clear();
            if (m_pending == 0)
                m_idle.notify_all();
        }
    }

    std::mutex m_mutex; // guards m_pending, m_report and m_outcomes
    std::condition_variable m_idle;
    qsizetype m_pending = 0;
    MirrorReport m_report;
    std::vector<CopyOutcome> m_outcomes;
    std::atomic<qsizetype> m_waiting{0}; // m_outcomes.size(), read without the lock
    std::vector<std::unique_ptr<Worker>> m_workers;
    ThreadGroup m_threads; // one a worker
    // Window thread only: the writes are heard there.
    QHash<QString, InFlight> m_inFlight;
    QHash<QString, Written> m_written;
    std::weak_ptr<Batch> m_batch;
    // Work given out but not yet handed to its worker (send), one list a worker.
    std::vector<std::vector<CopyWork>> m_outbox;
    qsizetype m_outboxCount = 0;
    std::weak_ptr<SendToken> m_sendToken; // the send that ends the commit being heard
    bool m_toldBefore = false; // beforeWrite was told of the write now under way
    QElapsedTimer m_settingRead;
    int m_generation = -1;
    bool m_enabled = true;
    bool m_entries = true;
};

Mirror& mirror()
{
    static Mirror m;
    return m;
}

} // namespace

void MirrorReport::add(const MirrorReport& other)
{
    written += other.written;
    unchanged += other.unchanged;
    removed += other.removed;
    kept += other.kept;
    failures.insert(failures.end(), other.failures.begin(), other.failures.end());
    changedElsewhere.insert(changedElsewhere.end(), other.changedElsewhere.begin(), other.changedElsewhere.end());
    entryFailures += other.entryFailures;
}

bool isMirroredKey(const QString& key)
{
    return key.startsWith(QLatin1Char('/'));
}

void installCommentMirror()
{
    mirror();
    setDescriptionWriteWatch(&mirror());
    setDescriptionCommittedListener([](const DescriptionChange& c) { mirror().hear(c); },
        [](const DescriptionChange* c) { return mirror().wants(c); });
}

void resumeCommentMirror()
{
    mirror().resume();
}

void flushCommentMirror(MirrorFlush flush)
{
    mirror().flush(flush);
}

MirrorReport takeMirrorReport()
{
    return mirror().take();
}

MirrorReport mirrorDescriptionsNow(const std::vector<KeyAndText>& descriptions, bool force)
{
    Mirror& m = mirror();
    // The report of the writes before stays for the command's own end.
    const MirrorReport before = m.take();
    for (const KeyAndText& d : descriptions) {
        if (isMirroredKey(d.key)) {
            const CopyText text = copyTextOf(d.text);
            m.giveNow(*dbDescriptions, d.key, text, text, force, true, false);
        }
    }
    m.flush(MirrorFlush::RecordAll);
    MirrorReport report = m.take();
    m.putBack(before);
    // The workers finish in any order; the lists are read by path.
    std::sort(report.changedElsewhere.begin(), report.changedElsewhere.end(),
        [](const MirrorReport::Changed& x, const MirrorReport::Changed& y) { return x.path < y.path; });
    std::sort(report.failures.begin(), report.failures.end(),
        [](const MirrorReport::Failure& x, const MirrorReport::Failure& y) { return x.path < y.path; });
    return report;
}

MirrorReport overwriteCopies(const QString& path, const CopyText& text)
{
    Mirror& m = mirror();
    const MirrorReport before = m.take();
    m.giveNow(*dbDescriptions, path, text, text, true, true, m.entriesKept());
    m.flush(MirrorFlush::RecordAll);
    MirrorReport report = m.take();
    m.putBack(before);
    return report;
}

} // namespace bw
