/*
 * Runs the program under test as a child process with its boxes answered from a script, and works
 * on its SQLite store directly, so that a test can hold what the program did against what the file
 * contains. A Driver writes the script into its temporary folder, start() hands the paths over in
 * environment variables, and then either finish() collects the exit, the output and the logged
 * boxes, or killWhenFrozen() cuts the process off at a chosen store write. The store helpers go
 * through a short-lived connection of their own; makeStore also sets the program's global
 * DatabasePath.
 */
#include "Harness.h"

#include "platform/Prompter.h"
#include "store/Store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>

#include <sqlite3.h>

#include <csignal>
#include <functional>

namespace bw::test {

namespace {
// A child that takes this long is stuck; the test fails rather than hangs.
constexpr int StuckMs = 120000;

// The processor time that process `pid` has used, in clock ticks; -1 once it is gone.
qint64 cpuTicksOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which stands in parentheses and may hold blanks; utime
    // and stime are the 14th and 15th of the line.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // The split starts at field 3, the state, so index 11 is field 14 and index 12 is field 15. A
    // shorter line counts as a process that is gone.
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// Waits until `done` holds or the process ends. A child on a loaded machine may take minutes and
// still be moving: it is taken for stuck only once it has neither printed nor used the processor
// for StuckMs. What it printed is added to `printed`.
bool waitWhileMoving(QProcess& process, QByteArray& printed, const std::function<bool()>& done)
{
    // Measures the time since the last sign of life, not since the start of the wait.
    QElapsedTimer still;
    still.start();
    qint64 ticks = cpuTicksOf(process.processId());
    while (!done()) {
        // The last output may arrive together with the exit, so it is read before `done` is asked
        // one final time.
        if (process.state() == QProcess::NotRunning) {
            printed += process.readAll();
            return done();
        }
        // Blocks for at most a second, so a silent child has its processor time compared about
        // once a second.
        if (process.waitForReadyRead(1000)) {
            printed += process.readAll();
            still.restart();
            continue;
        }
        const qint64 now = cpuTicksOf(process.processId());
        if (now != ticks) {
            ticks = now;
            still.restart();
        } else if (still.hasExpired(StuckMs)) {
            return false;
        }
    }
    return true;
}

// Closes its handle when it goes out of scope. Errors are added as test failures and do not stop
// the caller.
struct Connection {
    sqlite3* db = nullptr;
    explicit Connection(const QString& path)
    {
        // Without SQLITE_OPEN_CREATE a missing store is a failure instead of a new, empty
        // database.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path.toStdString() << ": " << sqlite3_errmsg(db);
        // Waits up to five seconds for a lock that another process holds on the store.
        sqlite3_busy_timeout(db, 5000);
    }
    ~Connection() { sqlite3_close(db); }
    void exec(const char* sql) const
    {
        char* error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
            ADD_FAILURE() << sql << ": " << (error ? error : "?");
        sqlite3_free(error);
    }
};
} // namespace

bool DriverRun::showedError() const
{
    for (const QString& box : boxes)
        if (box.startsWith(QLatin1String("msgBox\tError!\t")) || box == QLatin1String("unexpected"))
            return true;
    return false;
}

Driver::Driver(const QString& storeFolder, const QStringList& arguments, const QStringList& script)
    : m_storeFolder(storeFolder)
    , m_arguments(arguments)
{
    EXPECT_TRUE(m_dir.isValid());
    QFile file(m_dir.filePath(QStringLiteral("script")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is closed, and so flushed, when the constructor returns, before start() can launch
    // a reader.
    file.write((script.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

Driver::~Driver()
{
    // A test that leaves early must not leave its child running in a folder that is about to be
    // removed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(StuckMs);
    }
}

void Driver::start(const QStringList& wrapper)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BLURBWISE_HOME"), m_storeFolder);
    env.insert(QStringLiteral("BLURBWISE_PROMPT_SCRIPT"), m_dir.filePath(QStringLiteral("script")));
    env.insert(QStringLiteral("BLURBWISE_PROMPT_LOG"), m_dir.filePath(QStringLiteral("log")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (m_freezeAt > 0)
        env.insert(QStringLiteral("BLURBWISE_FREEZE_AT_WRITE"), QString::number(m_freezeAt));
    m_process.setProcessEnvironment(env);
    // Puts stderr into the same stream, so killWhenFrozen() sees its marker on either channel.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    const QString driver = QStringLiteral(BLURBWISE_SCRIPTED_BIN);
    if (wrapper.isEmpty()) {
        m_process.start(driver, m_arguments);
    } else {
        // A wrapper {"a", "b"} runs as: a b driver arguments. pid() is then the process started
        // for the wrapper.
        m_process.start(wrapper.first(), wrapper.mid(1) + QStringList{driver} + m_arguments);
    }
    EXPECT_TRUE(m_process.waitForStarted(StuckMs)) << m_process.errorString().toStdString();
}

bool Driver::killWhenFrozen()
{
    // False also comes back when the child is taken for stuck; it is then still running, and the
    // destructor kills it.
    if (!waitWhileMoving(m_process, m_printed, [this] { return m_printed.contains("frozen\n"); }))
        return false;
    // Once it has ended, processId() is 0, and kill(0) would hit the whole process group.
    if (m_process.state() != QProcess::NotRunning)
        ::kill(pid_t(m_process.processId()), SIGKILL);
    m_process.waitForFinished(StuckMs);
    return true;
}

DriverRun Driver::finish()
{
    DriverRun run;
    // Call this while the process has not yet been seen to end: waitForFinished() returns false
    // for one that already has, as after killWhenFrozen(), and that is reported as a failure here.
    if (!m_process.waitForFinished(StuckMs))
        ADD_FAILURE() << "the program did not end";
    run.exitCode = m_process.exitCode();
    run.exitStatus = m_process.exitStatus();
    // Holds only what has not been read yet; output taken by killWhenFrozen() stays in printed().
    run.output = QString::fromLocal8Bit(m_process.readAll());
    QFile log(m_dir.filePath(QStringLiteral("log")));
    if (log.open(QIODevice::ReadOnly))
        run.boxes = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

DriverRun runDriver(
    const QString& storeFolder, const QStringList& arguments, const QStringList& script, const QStringList& wrapper)
{
    Driver driver(storeFolder, arguments, script);
    driver.start(wrapper);
    return driver.finish();
}

QString makeStore(const QString& folder, const std::vector<Row>& rows)
{
    // The global stays set after the return, so program code called later in the test's own
    // process uses this store.
    DatabasePath = composeDatabasePath(folder);
    CreateStore();
    Connection c(DatabasePath);
    c.exec("BEGIN");
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(c.db, "INSERT INTO Descriptions VALUES (?1, ?2, ?3)", -1, &s, nullptr);
    for (const Row& row : rows) {
        const QByteArray key = row.key.toUtf8();
        const QByteArray description = row.description.toString().toUtf8();
        const QByteArray date = row.date.toString().toUtf8();
        sqlite3_bind_text(s, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        // A null value becomes SQL NULL, which the store keeps apart from an empty text.
        if (row.description.isNull())
            sqlite3_bind_null(s, 2);
        else
            sqlite3_bind_text(s, 2, description.constData(), int(description.size()), SQLITE_TRANSIENT);
        if (row.date.isNull())
            sqlite3_bind_null(s, 3);
        else
            sqlite3_bind_text(s, 3, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s) != SQLITE_DONE)
            ADD_FAILURE() << "cannot insert " << row.key.toStdString() << ": " << sqlite3_errmsg(c.db);
        // The statement must be reset before the next row can be bound to it.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    c.exec("COMMIT");
    return DatabasePath;
}

std::vector<Row> numberedRows(int count)
{
    std::vector<Row> rows;
    rows.reserve(size_t(count));
    // Row 29 gets the key "/data/file 000029" and the date 2024-03-02, as 1 + 29 % 28 is 2. The
    // padding keeps the keys in numeric order when sorted as text, and the remainder keeps the day
    // within 1 to 28.
    for (int i = 0; i < count; ++i)
        rows.push_back({QStringLiteral("/data/file %1").arg(i, 6, 10, QLatin1Char('0')),
            QStringLiteral("the notes of file %1, which nobody could write again").arg(i),
            QStringLiteral("2024-03-%1 00:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0'))});
    return rows;
}

QString integrityCheck(const QString& storePath)
{
    // SQLite answers with the single line "ok" when it finds nothing wrong.
    return queryLines(storePath, "PRAGMA integrity_check");
}

QString queryLines(const QString& storePath, const char* sql)
{
    Connection c(storePath);
    sqlite3_stmt* s = nullptr;
    QStringList lines;
    sqlite3_prepare_v2(c.db, sql, -1, &s, nullptr);
    // A NULL column gives an empty line. An error ends the loop just as the last row does.
    while (sqlite3_step(s) == SQLITE_ROW)
        lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    return lines.join(QLatin1Char('\n'));
}

void execOnStore(const QString& storePath, const char* sql)
{
    // The temporary connection is closed at the end of this statement, so no handle stays on the
    // store.
    Connection(storePath).exec(sql);
}

QStringList createScript(const QString& text)
{
    // The text must be a single line, since the script file holds one answer per line.
    return {QStringLiteral("type ") + text, QStringLiteral("answer %1").arg(Prompter::No)};
}

} // namespace bw::test
