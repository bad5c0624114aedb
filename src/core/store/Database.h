#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace bw {

class Statement;
class StoreLockFile;

// One SQLite connection with the store's settings: rollback journal, synchronous=FULL, a wait for
// the lock while other copies of the program are writing, and the pattern function matches(pattern, text) registered.
// Not thread-safe: it is used from the window thread only. Failures throw AppError with SQLite's extended result code.
class Database {
public:
    // ReadOnly never writes the file, nor creates a journal beside it (the service's lookups).
    enum class Mode { OpenExisting, CreateNew, ReadOnly };
    Database(const QString& path, Mode mode);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return m_path; }
    sqlite3* handle() const { return m_db.get(); }

    void exec(const char* sql);
    // Runs a query that returns one value, such as a PRAGMA.
    QVariant scalar(const char* sql);
    // A statement prepared once for this connection and reused; it stays owned by the connection.
    Statement& cached(const char* sql);
    bool inTransaction() const;
    // Runs `action` once the outermost Transaction now open has committed, in the order given; it
    // is dropped when that transaction, or the savepoint it was queued in, rolls back. Outside any
    // transaction it runs at once. An exception from an action is swallowed: the data is committed
    // by then, and what follows a commit must not make it look failed.
    void afterCommit(std::function<void()> action);
    // How many actions wait for the open transaction's commit (afterCommit).
    size_t actionsAfterCommit() const { return m_afterCommit.size(); }
    // Runs `action` inside the outermost Transaction now open, just before it commits, in the order
    // given; dropped as afterCommit's are. A throw fails the commit, and the transaction rolls
    // back. Outside any transaction it runs at once.
    void beforeCommit(std::function<void()> action);
    // Runs `action` inside every outermost Transaction, just before it commits and after its
    // beforeCommit actions, until it is replaced (an empty function: none). It may write, in a
    // Transaction of its own (a savepoint); what it throws fails the commit.
    void setBeforeEveryCommit(std::function<void()> action) { m_beforeEveryCommit = std::move(action); }

    // A long write (thousands of records in one transaction) may run on another thread while the
    // window thread goes on answering its events. The window thread lends the connection before
    // that thread starts and takes it back once it has ended; meanwhile it uses the connection for
    // nothing, and to it alone inTransaction() says true, so that nothing there starts a write of
    // its own. The after-commit actions of what the other thread commits are held, to be run on
    // the window thread by runHeldActions(), in slices between its events if it likes; a commit
    // made before they all ran runs the rest first, so that they keep the order of the writes.
    void lend();
    void takeBack();
    // Whether the connection is lent now: then the window thread must not use it, even to read.
    bool lent() const { return m_lent.load(std::memory_order_acquire); }
    // Runs held actions, in order, for about `budget`; returns whether some are left.
    bool runHeldActions(std::chrono::nanoseconds budget);

    // An AppError for the connection's last failure, naming the file.
    [[noreturn]] void raise(int code) const;
    // The text of a failure with SQLite's `message`: the file, and for a store on a share that
    // another process holds, who holds it and since when.
    QString failureText(int code, const QString& message) const;
    // The kind of network file system the store lies on ("NFS", "FUSE", ...), where its lock file
    // stands in for SQLite's locks; empty for a local store.
    const QString& networkKind() const { return m_networkKind; }
    // That lock file, or null for a local store.
    const StoreLockFile* lockFile() const { return m_lock; }

private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    QString m_path;
    QString m_networkKind;
    StoreLockFile* m_lock = nullptr;
    // Before the connection, so that it outlives it.
    struct BusyWait;
    std::unique_ptr<BusyWait> m_busy;
    std::unique_ptr<sqlite3, Closer> m_db;
    struct Cache;
    std::unique_ptr<Cache> m_cache;
    std::vector<std::function<void()>> m_afterCommit;
    std::vector<std::function<void()>> m_beforeCommit;
    std::function<void()> m_beforeEveryCommit;
    std::atomic<bool> m_lent = false;
    std::thread::id m_lender;
    std::vector<std::function<void()>> m_held;
    size_t m_heldRun = 0; // the held actions before this one have run
    void runAfterCommit(std::vector<std::function<void()>> actions);
    friend class Transaction;
};

// A prepared statement. Binding is 1-based, columns 0-based. step() returns true while there is a
// row; reset() makes it ready to run again with new bindings.
class Statement {
public:
    Statement(Database& db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const QString& text);
    Statement& bind(int index, const QVariant& value);
    Statement& bind(int index, qint64 value);
    Statement& bindNull(int index);
    Statement& bindBlob(int index, QByteArrayView bytes);
    bool step();
    void reset();

    bool isNull(int column) const;
    qint64 int64(int column) const;
    QString text(int column) const;
    // The column's text as stored, UTF-8, valid until the next step or reset: for readers that
    // decode it into a buffer of their own.
    QByteArrayView utf8(int column) const;
    QVariant value(int column) const;
    QByteArray blob(int column) const;

    sqlite3_stmt* handle() const { return m_stmt; }

private:
    Database& m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// Resets a statement when the scope ends, so that a thrown error never leaves it running and
// holding a lock.
class StatementReset {
public:
    explicit StatementReset(Statement& s)
        : m_s(s)
    {
    }
    ~StatementReset() { m_s.reset(); }

private:
    Statement& m_s;
};

// A write transaction that rolls back unless committed. Outside any transaction it begins an
// IMMEDIATE one, so that the write lock is taken up front and waits within the busy timeout;
// inside one (an import batch) it nests as a savepoint.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    // Runs now, inside the transaction, the beforeCommit actions queued since it began, which
    // its commit would run: a long transaction (a merge of a whole file) then holds a batch of
    // them, not one for every record. A throw leaves the transaction to be rolled back.
    void runBeforeCommitActions();

private:
    Database& m_db;
    bool m_nested = false;
    bool m_done = false;
    size_t m_afterCommitMark = 0;
    size_t m_beforeCommitMark = 0;
};

// While one lives, the connection's page cache may hold up to `kib` (SQLite's own limit is 2 MiB),
// so that a write that touches thousands of pages (a folder's re-key: its keys, their revisions,
// the history's index, the trim) keeps them until it commits, rather than writing them out and
// journaling them half way, some twice. Only the pages read take memory, and it is given back at
// the end. Made outside the write's transaction, it outlives the commit.
class LargeWrite {
public:
    LargeWrite(Database& db, qint64 kib);
    ~LargeWrite();
    LargeWrite(const LargeWrite&) = delete;
    LargeWrite& operator=(const LargeWrite&) = delete;

private:
    Database& m_db;
    qint64 m_before = 0;
    qint64 m_tempBefore = 0;
    bool m_raised = false;
};

} // namespace bw
