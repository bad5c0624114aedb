#include "IdentitiesAhead.h"

#include "Identities.h"
#include "platform/WorkThreads.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace bw {

namespace {

IdentitiesAhead* g_current = nullptr;

// Looks a thread claims at once: few enough that the threads share a piece evenly.
constexpr qsizetype Claim = 32;
// Two pieces are kept: the one the writes take from, and the next, read meanwhile.
constexpr size_t PiecesKept = 2;
// The look is two system calls; more threads than this only wait on each other in the kernel.
constexpr int MostHelpers = 4;

IdentitiesAhead::Look lookAt(const QByteArray& path)
{
    IdentitiesAhead::Look look;
    look.identity = readFileIdentity(path);
    if (!look.identity)
        look.error = errno;
    return look;
}

} // namespace

struct IdentitiesAhead::Piece {
    std::vector<QByteArray> paths;
    std::vector<Look> looks;
    QHash<QString, qsizetype> index; // window thread only
    std::atomic<qsizetype> next{0}; // the first look not claimed yet
    qsizetype done = 0; // Shared::mutex
};

struct IdentitiesAhead::Shared {
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable finished;
    // Changed by the window thread alone, under the mutex; read by the helpers under it.
    std::deque<std::shared_ptr<Piece>> pieces;
    bool stopping = false;
    ThreadGroup helpers;
    bool started = false;

    // Takes looks of the piece until none is left to claim.
    void lookThrough(Piece& p)
    {
        const qsizetype size = qsizetype(p.paths.size());
        for (;;) {
            const qsizetype first = p.next.fetch_add(Claim);
            if (first >= size)
                return;
            const qsizetype end = std::min(first + Claim, size);
            for (qsizetype i = first; i < end; ++i)
                p.looks[size_t(i)] = lookAt(p.paths[size_t(i)]);
            std::lock_guard lock(mutex);
            p.done += end - first;
            if (p.done == size)
                finished.notify_all();
        }
    }

    std::shared_ptr<Piece> pieceToLookThrough()
    {
        for (const std::shared_ptr<Piece>& p : pieces) {
            if (p->next.load() < qsizetype(p->paths.size()))
                return p;
        }
        return nullptr;
    }

    void help()
    {
        for (;;) {
            std::shared_ptr<Piece> p;
            {
                std::unique_lock lock(mutex);
                work.wait(lock, [&] { return stopping || (p = pieceToLookThrough()); });
                if (stopping)
                    return;
            }
            lookThrough(*p);
        }
    }
};

IdentitiesAhead::IdentitiesAhead()
    : m_shared(std::make_unique<Shared>())
{
    if (!g_current)
        g_current = this;
}

IdentitiesAhead::~IdentitiesAhead()
{
    if (g_current == this)
        g_current = nullptr;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    m_shared->work.notify_all();
    m_shared->helpers.join();
}

void IdentitiesAhead::give(const std::vector<QString>& keys)
{
    auto piece = std::make_shared<Piece>();
    for (const QString& key : keys) {
        if (!isPathKey(key))
            continue;
        piece->index.insert(key, qsizetype(piece->paths.size()));
        piece->paths.push_back(QFile::encodeName(key));
    }
    piece->looks.resize(piece->paths.size());
    Shared& s = *m_shared;
    {
        std::lock_guard lock(s.mutex);
        while (s.pieces.size() >= PiecesKept) {
            // A helper still at it finishes the looks it claimed; no more are claimed.
            s.pieces.front()->next.store(qsizetype(s.pieces.front()->paths.size()));
            s.pieces.pop_front();
        }
        if (!piece->paths.empty())
            s.pieces.push_back(std::move(piece));
    }
    if (s.pieces.empty())
        return;
    if (!s.started) {
        s.started = true;
        const int helpers = std::clamp(workThreads() - 1, 0, MostHelpers);
        s.helpers.start(helpers, [&s](int) { s.help(); });
    }
    s.work.notify_all();
}

std::optional<IdentitiesAhead::Look> IdentitiesAhead::take(const QString& key)
{
    if (!g_current)
        return std::nullopt;
    Shared& s = *g_current->m_shared;
    for (const std::shared_ptr<Piece>& p : s.pieces) {
        const auto at = p->index.constFind(key);
        if (at == p->index.constEnd())
            continue;
        const size_t i = size_t(*at);
        p->index.erase(at);
        // The writes caught up with the helpers: this thread looks too, then waits for the rest.
        s.lookThrough(*p);
        std::unique_lock lock(s.mutex);
        s.finished.wait(lock, [&] { return p->done == qsizetype(p->paths.size()); });
        return std::move(p->looks[i]);
    }
    return std::nullopt;
}

} // namespace bw
