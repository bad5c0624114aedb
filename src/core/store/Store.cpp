#include "Store.h"

#include "AppError.h"
#include "Database.h"
#include "SchemaSteps.h"
#include "TableCursor.h"
#include "platform/FileOps.h"
#include "platform/HardLinks.h"
#include "platform/MountSource.h"
#include "platform/MountTable.h"
#include "platform/PathText.h"
#include "platform/XdgFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw {

QString DatabasePath;
std::unique_ptr<Database> dbDescriptions;
std::unique_ptr<TableCursor> rsDescriptions;

namespace {

// PRAGMA application_id of every store: "BlWs".
constexpr qint64 StoreApplicationId = 0x426C5773;

// Stores already made keep these widths in their schema, so the constants follow it.
static_assert(MaxKeyWidth == 4096 && MaxDescriptionWidth == 65536);

AppError notAStore(const QString& path, const QString& reason)
{
    return AppError(SQLITE_NOTADB, QStringLiteral("Cannot open %1: %2").arg(path, reason));
}

AppError newerStore(const QString& path)
{
    return notAStore(path, QStringLiteral("the store was made by a newer version of Blurbwise"));
}

// Reads the header and the schema. Nothing here writes, so a file that fails is left untouched.
void verifyStore(Database& db)
{
    const QString& path = db.path();
    if (db.scalar("PRAGMA application_id").toLongLong() != StoreApplicationId)
        throw notAStore(path, QStringLiteral("the file is not a Blurbwise description store"));
    if (db.scalar("PRAGMA user_version").toLongLong() > StoreSchemaVersion)
        throw newerStore(path);

    QStringList columns;
    Statement info(db, "SELECT name FROM pragma_table_info('Descriptions') ORDER BY cid");
    while (info.step())
        columns << info.text(0);
    if (columns
        != QStringList{QStringLiteral("File Name"), QStringLiteral("Description"), QStringLiteral("Date Created")})
        throw notAStore(path, QStringLiteral("the table Descriptions is missing or has other fields"));

    Statement index(db, "SELECT \"unique\" FROM pragma_index_list('Descriptions') WHERE name = 'DescriptionIndex'");
    if (!index.step() || index.int64(0) != 1)
        throw notAStore(path, QStringLiteral("the unique index DescriptionIndex is missing"));
}

// A store of an earlier version gets what this version adds, in one transaction: a failure or a
// crash leaves it as it was. Another copy of the program may be upgrading it at the same time, so
// the version is read again once the write lock is held.
void upgradeStore(Database& db)
{
    auto current
        = [&db] { return db.scalar("PRAGMA user_version").toLongLong() >= StoreSchemaVersion && hasEveryTable(db); };
    if (current())
        return;
    try {
        Transaction t(db);
        const qint64 version = db.scalar("PRAGMA user_version").toLongLong();
        if (version > StoreSchemaVersion)
            throw newerStore(db.path());
        if (current())
            return;
        if (version == StoreSchemaVersion)
            restoreMissingTables(db);
        else
            upgradeSchema(db, version);
        t.commit();
    } catch (const AppError& e) {
        // A store that cannot be written (a read-only file or share) can still be read as it is;
        // every write to it fails as it did before.
        if ((e.number & 0xff) != SQLITE_READONLY)
            throw;
    }
}

std::optional<AppError> g_writeProblem;
std::optional<QString> g_networkNotice;
std::vector<MovedVolume> g_movedVolumes;

// A drive or share mounted somewhere else than where its descriptions were written takes them
// along before anything is looked up. A store that cannot be written only finds what would move,
// so that lookups find the notes where they still are. A failure to look leaves every key where
// it was.
void followVolumes(Database& db, const std::optional<AppError>& writeProblem)
{
    g_movedVolumes.clear();
    try {
        // Only a recorded identity names a volume, or the mount point of a store's own stick, and
        // reading the mount table is a good part of a short command's start.
        if (db.scalar("SELECT EXISTS (SELECT 1 FROM Identities) OR EXISTS (SELECT 1 FROM StickRoot)").toLongLong() == 0)
            return;
        if (std::shared_ptr<const MountTable> mounts = MountSource::current().table()) {
            if (writeProblem)
                g_movedVolumes = pendingMovedVolumes(db, *mounts, writeProblem->text);
            else
                g_movedVolumes = followMovedVolumes(db, *mounts, knownVolumesPathOf(db.path()));
        }
    } catch (const AppError&) {
    }
}

std::optional<QString> findNetworkNotice(const Database& db)
{
    if (db.networkKind().isEmpty())
        return std::nullopt;
    return QStringLiteral(
        "The description store %1 is on a network file system (%2). The locks that keep a store whole are not "
        "reliable there, so every change takes a lock file beside the store: each change is slower, waits while "
        "another computer writes, and is refused when that takes too long. Keep the store on a local disk; to see the "
        "notes on other computers, let a sync folder carry them.")
        .arg(db.path(), db.networkKind());
}

// What a store that opened can tell of its writing before anything is typed. The rollback journal
// is created beside the store, so its folder must take new files too.
std::optional<AppError> findWriteProblem(Database& db)
{
    const QString& path = db.path();
    const QString folder = QFileInfo(path).absolutePath();
    auto problem = [](int err, const QString& what) {
        return AppError(err,
            QStringLiteral("%1: %2. Descriptions can be read, but none can be created or changed.")
                .arg(what, QString::fromLocal8Bit(strerror(err))));
    };
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return problem(errno, QStringLiteral("The description store %1 cannot be written").arg(path));
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return problem(errno, QStringLiteral("The folder %1 of the description store cannot be written").arg(folder));
    // SQLite opens a file that it may not write read-only, without a word.
    if (sqlite3_db_readonly(db.handle(), "main") == 1)
        return problem(EACCES, QStringLiteral("The description store %1 cannot be written").arg(path));
    return std::nullopt;
}

void syncFolder(const QString& folder)
{
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Why a path that refused a new store holds none that can be opened, or nothing when there is
// a file (or a link to one) to open.
std::optional<AppError> whyNoStoreAt(const QByteArray& path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode) || ::stat(path.constData(), &st) == 0
        || errno != ENOENT)
        return std::nullopt;
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
    target.resize(n > 0 ? n : 0);
    return AppError(ENOENT,
        QStringLiteral("Cannot create the store %1: it is a symbolic link to %2, which does not exist.")
            .arg(QFile::decodeName(path), QFile::decodeName(target)));
}

// Puts the finished store `temp` at `path`, never over anything already there. A hard link is
// atomic and works on every file system that has them; FAT and exFAT refuse them, and there the
// store is renamed into place with RENAME_NOREPLACE instead. Returns true when `temp` is gone
// (renamed), false when it is still to be removed. A store that another copy of the program made
// meanwhile is not an error: it is the one to open.
bool publishStore(const QByteArray& temp, const QByteArray& path)
{
    int err = HardLinks::current().link(temp, path);
    bool renamed = false;
    if (hardLinksUnsupported(err)) {
        err = renameNoReplace(temp, path);
        renamed = err == 0;
    }
    if (err == EEXIST) {
        if (std::optional<AppError> problem = whyNoStoreAt(path))
            throw *problem;
        return false;
    }
    if (err != 0)
        throw systemError(err, QStringLiteral("Cannot create the store"), QFile::decodeName(path));
    return renamed;
}

bool pathExists(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 || errno != ENOENT;
}

// Histories and file identities name a description by its rowid. VACUUM keeps the rowids of a
// table without an INTEGER PRIMARY KEY on every engine we know, but SQLite documents it as free to
// renumber them, and a renumbered store would give one note another's history. So this engine is
// asked first, on a table of the store's shape with a gap in its rowids.
bool compactionKeepsRowids()
{
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(raw);
        return false;
    }
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> probe(raw, sqlite3_close);
    const char* shape = R"(
        CREATE TABLE Descriptions ("File Name" TEXT NOT NULL COLLATE NOCASE, "Description" TEXT, "Date Created" TEXT);
        CREATE UNIQUE INDEX DescriptionIndex ON Descriptions ("File Name" COLLATE NOCASE);
        INSERT INTO Descriptions ("File Name") VALUES ('/c'), ('/b'), ('/a');
        DELETE FROM Descriptions WHERE rowid = 2;
        VACUUM;)";
    if (sqlite3_exec(probe.get(), shape, nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt* rawStatement = nullptr;
    if (sqlite3_prepare_v2(probe.get(), R"(SELECT group_concat(rowid || "File Name", ' ') FROM
            (SELECT rowid, "File Name" FROM Descriptions ORDER BY rowid))",
            -1, &rawStatement, nullptr)
        != SQLITE_OK)
        return false;
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> rows(rawStatement, sqlite3_finalize);
    if (sqlite3_step(rows.get()) != SQLITE_ROW)
        return false;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), 0));
    return text && std::strcmp(text, "1/c 3/a") == 0;
}

} // namespace

QString journalPathOf(const QString& storePath)
{
    return storePath + QLatin1String("-journal");
}

std::optional<QString> setAsideOrphanedJournal(const QString& storePath)
{
    const QByteArray store = QFile::encodeName(storePath);
    const QString journal = journalPathOf(storePath);
    const QByteArray journalBytes = QFile::encodeName(journal);
    // The journal is looked at first: one that is there before the store is known to be absent
    // cannot belong to a store that another copy of the program is making and writing right now.
    if (!pathExists(journalBytes) || pathExists(store))
        return std::nullopt;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    for (int n = 1;; ++n) {
        QString aside = journal + QLatin1String(".orphaned-") + stamp;
        if (n > 1)
            aside += QLatin1Char('-') + QString::number(n);
        const int err = renameNoReplace(journalBytes, QFile::encodeName(aside));
        if (err == 0)
            return aside;
        if (err == ENOENT) // another copy of the program set it aside first
            return std::nullopt;
        if (err != EEXIST || n == 100)
            throw AppError(err,
                QStringLiteral("No store was created: the journal %1, left behind by a store that is gone, cannot be "
                               "set aside: %2")
                    .arg(journal, QString::fromLocal8Bit(strerror(err))));
    }
}

QString storeFolderPath(const QString& programFolder)
{
    // Decoded with replacement characters, a name that is not UTF-8 would put the store in
    // another folder.
    QString folder = pathTextOfBytes(qgetenv("BLURBWISE_HOME"), QStringLiteral("Cannot use BLURBWISE_HOME"));
    if (!folder.isEmpty())
        return folder;
    // Earlier builds kept the store beside the program, and portable installs still do: such a
    // store stays where it is. A new one never goes there, where rm -rf build or a root start in
    // /usr/bin would put a person's notes.
    if (QFileInfo(composeDatabasePath(programFolder)).isFile())
        return programFolder;
    // Not AppDataLocation: blurb and the test programs carry application names of their own.
    return xdgDataHome() + QLatin1String("/blurbwise");
}

QString storeFolder(const QString& programFolder)
{
    const QString folder = storeFolderPath(programFolder);
    if (!QDir().mkpath(folder))
        throw systemError(errno ? errno : EACCES, QStringLiteral("Cannot create the folder"), folder);
    return folder;
}

qsizetype storedWidth(const QString& text)
{
    qsizetype width = text.size();
    for (const QChar c : text)
        width -= c.isLowSurrogate() ? 1 : 0;
    return width;
}

const std::optional<AppError>& storeWriteProblem()
{
    return g_writeProblem;
}

const std::optional<QString>& storeNetworkNotice()
{
    return g_networkNotice;
}

const std::vector<MovedVolume>& storeMovedVolumes()
{
    return g_movedVolumes;
}

QString composeDatabasePath(const QString& folder)
{
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + QLatin1String(StoreFileName);
}

void CreateStore(const std::function<void(const QString&)>& progress)
{
    const QString folder = QFileInfo(DatabasePath).absolutePath();
    QByteArray temp = QFile::encodeName(DatabasePath) + ".new-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw systemError(errno, QStringLiteral("Cannot create the store in"), folder);
    ::close(fd);
    struct Cleanup {
        QByteArray path;
        ~Cleanup()
        {
            if (!path.isEmpty())
                ::unlink(path.constData());
        }
    } cleanup{temp};

    {
        Database db(QFile::decodeName(temp), Database::Mode::CreateNew);
        if (progress)
            progress(QStringLiteral("Loading Descriptions."));
        db.exec(("PRAGMA application_id = " + QByteArray::number(StoreApplicationId)).constData());
        Transaction t(db);
        createFirstSchema(db);
        upgradeSchema(db, 1);
        t.commit();
        if (progress)
            progress(QStringLiteral("Loading Descriptions.."));
    }
    setAsideOrphanedJournal(DatabasePath);
    if (publishStore(temp, QFile::encodeName(DatabasePath)))
        cleanup.path.clear();
    syncFolder(folder);
}

void OpenStore()
{
    CloseStore();
    auto db = std::make_unique<Database>(DatabasePath, Database::Mode::OpenExisting);
    verifyStore(*db);
    g_writeProblem = findWriteProblem(*db);
    g_networkNotice = findNetworkNotice(*db);
    // Its journal could not be made either, and the store is read as it is.
    if (!g_writeProblem)
        upgradeStore(*db);
    standInForMissingTables(*db);
    followVolumes(*db, g_writeProblem);
    rsDescriptions = std::make_unique<TableCursor>(*db);
    dbDescriptions = std::move(db);
}

std::unique_ptr<Database> openStoreToRead(const QString& path)
{
    auto db = std::make_unique<Database>(path, Database::Mode::ReadOnly);
    verifyStore(*db);
    standInForMissingTables(*db);
    return db;
}

void CloseStore() noexcept
{
    rsDescriptions.reset();
    dbDescriptions.reset();
    g_writeProblem.reset();
    g_networkNotice.reset();
    g_movedVolumes.clear();
}

void compactStoreFile(const QString& path)
{
    Database db(path, Database::Mode::OpenExisting);
    verifyStore(db);
    // A full check is too slow for every start, so it runs here: compacting a damaged store could
    // make the damage worse.
    QString check = db.scalar("PRAGMA quick_check").toString();
    if (check != QLatin1String("ok"))
        throw AppError(
            SQLITE_CORRUPT, QStringLiteral("The store %1 is damaged (%2); it was not compacted.").arg(path, check));
    static const bool keepsRowids = compactionKeepsRowids();
    if (!keepsRowids)
        throw AppError(SQLITE_MISUSE,
            QStringLiteral("The store %1 was not compacted: this version of SQLite (%2) would renumber its records, "
                           "which would mix up their histories.")
                .arg(path, QString::fromLatin1(sqlite3_libversion())));
    db.exec("VACUUM");
}

} // namespace bw
