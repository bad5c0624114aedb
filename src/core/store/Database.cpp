#include "Database.h"

#include "AppError.h"
#include "PatternMatcher.h"
#include "SharedStoreVfs.h"
#include "StoreLockFile.h"
#include "platform/FileOps.h"
#include "platform/StoreFileSystems.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace bw {

namespace {

// How long a connection waits for a lock while no other connection commits anything.
constexpr qint64 IdleBusyTimeoutNs = 5'000'000'000;
// How long it waits at most, however busy the store is.
constexpr qint64 BusyLimitNs = 300'000'000'000;

qint64 monotonicNs()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

// A fixed busy timeout fails the writers that keep losing the race for the lock: with 1,000
// copies of blurb writing at once, the queue takes longer to drain than any one may wait, though
// every write takes milliseconds. So a connection waits as long as others are committing (the
// store file's change time moves, or on a share, its lock file changes hands), and gives up only
// when the lock has not changed hands for five seconds, or after five minutes in all.
struct Database::BusyWait {
    QByteArray file;
    QByteArray lockFile;
    qint64 started = 0;
    qint64 lastProgress = 0;
    timespec lastChange{};
    ino_t lastLock = 0;
    timespec lastLockChange{};
    unsigned seed = 0;

    // Whether the lock file is another one than the last seen, or the same one refreshed.
    bool lockMoved(bool first)
    {
        if (lockFile.isEmpty())
            return false;
        struct stat st;
        const bool seen = ::stat(lockFile.constData(), &st) == 0;
        const ino_t ino = seen ? st.st_ino : 0;
        const timespec change = seen ? st.st_ctim : timespec{};
        const bool moved
            = ino != lastLock || change.tv_sec != lastLockChange.tv_sec || change.tv_nsec != lastLockChange.tv_nsec;
        lastLock = ino;
        lastLockChange = change;
        return moved && !first;
    }

    static int handler(void* self, int count) { return static_cast<BusyWait*>(self)->wait(count); }

    int wait(int count)
    {
        const qint64 now = monotonicNs();
        struct stat st;
        const bool seen = ::stat(file.constData(), &st) == 0;
        const bool lockChanged = lockMoved(count == 0);
        if (count == 0) {
            started = lastProgress = now;
            lastChange = seen ? st.st_ctim : timespec{};
        } else if (seen && (st.st_ctim.tv_sec != lastChange.tv_sec || st.st_ctim.tv_nsec != lastChange.tv_nsec)) {
            lastChange = st.st_ctim;
            lastProgress = now;
        } else if (lockChanged) {
            lastProgress = now;
        }
        if (now - lastProgress > IdleBusyTimeoutNs || now - started > BusyLimitNs)
            return 0;
        // Short naps, a little apart from each other's, so that the waiters do not wake in step.
        const long napUs = count < 10 ? 1000L * (1 + count) : 10'000L;
        ::usleep(useconds_t(napUs / 2 + long(::rand_r(&seed) % unsigned(napUs))));
        return 1;
    }
};

namespace {

void deletePattern(void* p)
{
    delete static_cast<PatternMatcher*>(p);
}

// matches(pattern, text): the store's pattern comparison. The compiled pattern is kept as
// auxiliary data on the pattern argument, so a query compiles it once, not once per row.
void matchesFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const QByteArrayView text(t, sqlite3_value_bytes(argv[1]));
    if (const auto* cached = static_cast<const PatternMatcher*>(sqlite3_get_auxdata(ctx, 0))) {
        sqlite3_result_int(ctx, cached->matches(text));
        return;
    }
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    auto compiled = std::make_unique<PatternMatcher>();
    QString error;
    if (!compiled->compile(QByteArrayView(p, sqlite3_value_bytes(argv[0])), &error)) {
        const QByteArray message = error.toUtf8();
        sqlite3_result_error(ctx, message.constData(), int(message.size()));
        return;
    }
    sqlite3_result_int(ctx, compiled->matches(text));
    // Handed over only once this row is answered: SQLite may delete it at once.
    sqlite3_set_auxdata(ctx, 0, compiled.release(), deletePattern);
}

} // namespace

struct Database::Cache {
    std::map<std::string, std::unique_ptr<Statement>> statements;
    // The statement last found for each text's address, checked against the text: a write path
    // asks for several statements a record, and building a string key each time to search the map
    // above cost more than running some of them.
    std::unordered_map<const char*, Statement*> byAddress;
};

void Database::Closer::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

Database::Database(const QString& path, Mode mode)
    : m_path(path)
    , m_cache(std::make_unique<Cache>())
{
    int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX
        | SQLITE_OPEN_EXRESCODE;
    if (mode == Mode::CreateNew)
        flags |= SQLITE_OPEN_CREATE;
    else
        // SQLite would open a named pipe that it may only read and wait in read() for ever.
        refuseIfNotARegularFile(QFile::encodeName(path), QStringLiteral("Cannot open"));
    // SQLite's locks do not reach the other machines on a share, nor the other mounts of one FUSE
    // folder: there the store's lock file stands in for them.
    // A store being made is known to no other process until it is in place.
    if (mode != Mode::CreateNew)
        m_networkKind = StoreFileSystems::current().networkKind(QFile::encodeName(QFileInfo(path).absolutePath()));
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(
        path.toUtf8().constData(), &raw, flags, m_networkKind.isEmpty() ? nullptr : sharedStoreVfsName());
    m_db.reset(raw);
    if (rc != SQLITE_OK) {
        if (!raw)
            throw AppError(rc, QStringLiteral("Cannot open %1: %2").arg(path, QString::fromUtf8(sqlite3_errstr(rc))));
        raise(rc);
    }
    sqlite3_extended_result_codes(raw, 1);
    m_busy = std::make_unique<BusyWait>();
    m_busy->file = QFile::encodeName(path);
    m_busy->seed = unsigned(::getpid()) ^ unsigned(monotonicNs());
    if (!m_networkKind.isEmpty()) {
        m_lock = &StoreLockFile::of(QByteArray(sqlite3_db_filename(raw, "main")));
        m_busy->lockFile = m_lock->path();
    }
    sqlite3_busy_handler(raw, &BusyWait::handler, m_busy.get());
    rc = sqlite3_create_function_v2(raw, "matches", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
        matchesFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        raise(rc);
    exec("PRAGMA synchronous=FULL");
    // A journal that is deleted after each commit leaves the names the other mounts have cached
    // pointing at nothing ("unable to open database file" there); one that is truncated stays the
    // same file.
    if (!m_networkKind.isEmpty())
        exec("PRAGMA journal_mode=TRUNCATE");
}

Database::~Database()
{
    // Statements must be finalized before the connection closes.
    m_cache.reset();
}

void Database::raise(int code) const
{
    QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db.get())) : QString::fromUtf8(sqlite3_errstr(code));
    throw AppError(code, failureText(code, message));
}

QString Database::failureText(int code, const QString& message) const
{
    QString text = QStringLiteral("%1 (store %2)").arg(message, m_path);
    if (m_lock && (code & 0xff) == SQLITE_BUSY && !m_lock->heldHere()) {
        if (std::optional<StoreLockHolder> holder = m_lock->holder())
            text += QStringLiteral(". The store is in use by %1 (its lock file %2).")
                        .arg(describeLockHolder(*holder), QFile::decodeName(m_lock->path()));
    }
    return text;
}

void Database::exec(const char* sql)
{
    char* error = nullptr;
    int rc = sqlite3_exec(m_db.get(), sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(error);
        const int code = sqlite3_extended_errcode(m_db.get());
        throw AppError(code, failureText(code, message));
    }
}

QVariant Database::scalar(const char* sql)
{
    Statement s(*this, sql);
    return s.step() ? s.value(0) : QVariant();
}

Statement& Database::cached(const char* sql)
{
    // The same address may hold another text by now (a caller's temporary): the text decides.
    if (const auto hit = m_cache->byAddress.find(sql);
        hit != m_cache->byAddress.end() && std::strcmp(sqlite3_sql(hit->second->handle()), sql) == 0)
        return *hit->second;
    auto& slot = m_cache->statements[sql];
    if (!slot)
        slot = std::make_unique<Statement>(*this, sql);
    m_cache->byAddress[sql] = slot.get();
    return *slot;
}

bool Database::inTransaction() const
{
    if (m_lent.load(std::memory_order_acquire) && std::this_thread::get_id() == m_lender)
        return true;
    return sqlite3_get_autocommit(m_db.get()) == 0;
}

void Database::lend()
{
    m_lender = std::this_thread::get_id();
    m_lent.store(true, std::memory_order_release);
}

void Database::takeBack()
{
    m_lent.store(false, std::memory_order_release);
}

bool Database::runHeldActions(std::chrono::nanoseconds budget)
{
    const auto end = std::chrono::steady_clock::now() + budget;
    while (m_heldRun < m_held.size()) {
        // Taken out first: an action may commit a write of its own, which runs the rest.
        std::function<void()> action = std::move(m_held[m_heldRun++]);
        try {
            action();
        } catch (...) {
        }
        if (std::chrono::steady_clock::now() >= end)
            break;
    }
    if (m_heldRun < m_held.size())
        return true;
    m_held.clear();
    m_heldRun = 0;
    return false;
}

void Database::runAfterCommit(std::vector<std::function<void()>> actions)
{
    if (m_lent.load(std::memory_order_acquire)) {
        for (auto& action : actions)
            m_held.push_back(std::move(action));
        return;
    }
    while (runHeldActions(std::chrono::hours(1))) { }
    for (auto& action : actions) {
        try {
            action();
        } catch (...) {
        }
    }
}

void Database::beforeCommit(std::function<void()> action)
{
    if (inTransaction())
        m_beforeCommit.push_back(std::move(action));
    else
        action();
}

void Database::afterCommit(std::function<void()> action)
{
    if (inTransaction()) {
        m_afterCommit.push_back(std::move(action));
        return;
    }
    std::vector<std::function<void()>> actions;
    actions.push_back(std::move(action));
    runAfterCommit(std::move(actions));
}

Statement::Statement(Database& db, const char* sql)
    : m_db(db)
{
    int rc = sqlite3_prepare_v3(db.handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        db.raise(rc);
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement& Statement::bind(int index, const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    int rc = sqlite3_bind_text64(
        m_stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        m_db.raise(rc);
    return *this;
}

Statement& Statement::bind(int index, const QVariant& value)
{
    if (value.isNull())
        return bindNull(index);
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return bind(index, value.toLongLong());
    return bind(index, value.toString());
}

Statement& Statement::bind(int index, qint64 value)
{
    int rc = sqlite3_bind_int64(m_stmt, index, value);
    if (rc != SQLITE_OK)
        m_db.raise(rc);
    return *this;
}

Statement& Statement::bindBlob(int index, QByteArrayView bytes)
{
    int rc = bytes.isNull()
        ? sqlite3_bind_null(m_stmt, index)
        : sqlite3_bind_blob64(m_stmt, index, bytes.data(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        m_db.raise(rc);
    return *this;
}

Statement& Statement::bindNull(int index)
{
    int rc = sqlite3_bind_null(m_stmt, index);
    if (rc != SQLITE_OK)
        m_db.raise(rc);
    return *this;
}

bool Statement::step()
{
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Take the message before the reset, which would replace it.
    QString message = QString::fromUtf8(sqlite3_errmsg(m_db.handle()));
    int code = sqlite3_extended_errcode(m_db.handle());
    sqlite3_reset(m_stmt);
    throw AppError(code, m_db.failureText(code, message));
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

QString Statement::text(int column) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column));
}

QByteArrayView Statement::utf8(int column) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QByteArrayView(p, sqlite3_column_bytes(m_stmt, column));
}

QVariant Statement::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant(int64(column));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    default:
        return QVariant(text(column));
    }
}

QByteArray Statement::blob(int column) const
{
    const auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    return QByteArray(p, sqlite3_column_bytes(m_stmt, column));
}

namespace {
// A bulk write (the import) opens a savepoint per record; prepared once, these cost a fraction of
// parsing the same text every time.
void runCached(Database& db, const char* sql)
{
    Statement& s = db.cached(sql);
    StatementReset reset(s);
    s.step();
}
} // namespace

Transaction::Transaction(Database& db)
    : m_db(db)
    , m_nested(db.inTransaction())
    , m_afterCommitMark(db.m_afterCommit.size())
    , m_beforeCommitMark(db.m_beforeCommit.size())
{
    runCached(m_db, m_nested ? "SAVEPOINT bw_write" : "BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    m_db.m_afterCommit.resize(m_afterCommitMark);
    m_db.m_beforeCommit.resize(m_beforeCommitMark);
    // A failed ROLLBACK leaves nothing to do: SQLite has already rolled back on the error.
    char* ignored = nullptr;
    sqlite3_exec(
        m_db.handle(), m_nested ? "ROLLBACK TO bw_write; RELEASE bw_write" : "ROLLBACK", nullptr, nullptr, &ignored);
    sqlite3_free(ignored);
}

void Transaction::commit()
{
    if (!m_nested) {
        std::vector<std::function<void()>> last;
        last.swap(m_db.m_beforeCommit);
        for (auto& action : last)
            action();
        if (m_db.m_beforeEveryCommit)
            m_db.m_beforeEveryCommit();
    }
    runCached(m_db, m_nested ? "RELEASE bw_write" : "COMMIT");
    m_done = true;
    if (m_nested)
        return;
    std::vector<std::function<void()>> actions;
    actions.swap(m_db.m_afterCommit);
    m_db.runAfterCommit(std::move(actions));
}

void Transaction::runBeforeCommitActions()
{
    std::vector<std::function<void()>>& queued = m_db.m_beforeCommit;
    std::vector<std::function<void()>> due(
        std::make_move_iterator(queued.begin() + qsizetype(m_beforeCommitMark)), std::make_move_iterator(queued.end()));
    queued.resize(m_beforeCommitMark);
    for (auto& action : due)
        action();
}

LargeWrite::LargeWrite(Database& db, qint64 kib)
    : m_db(db)
{
    // cache_size is in KiB when negative, in pages when positive.
    m_before = db.scalar("PRAGMA cache_size").toLongLong();
    const qint64 beforeKib = m_before < 0 ? -m_before : m_before * db.scalar("PRAGMA page_size").toLongLong() / 1024;
    if (kib <= beforeKib)
        return;
    db.exec(("PRAGMA cache_size = -" + QByteArray::number(kib)).constData());
    // The write's temporary tables (the keys of a re-key, the records of a delete) have a cache of
    // their own, which would otherwise write them out to a temporary file half way.
    m_tempBefore = db.scalar("PRAGMA temp.cache_size").toLongLong();
    db.exec(("PRAGMA temp.cache_size = -" + QByteArray::number(kib)).constData());
    m_raised = true;
}

LargeWrite::~LargeWrite()
{
    // Only a limit changes: nothing here can fail the write, nor should it throw from here.
    if (!m_raised)
        return;
    sqlite3_exec(
        m_db.handle(), ("PRAGMA cache_size = " + QByteArray::number(m_before)).constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(m_db.handle(), ("PRAGMA temp.cache_size = " + QByteArray::number(m_tempBefore)).constData(), nullptr,
        nullptr, nullptr);
}

} // namespace bw
