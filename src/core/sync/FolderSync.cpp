#include "FolderSync.h"

#include "AppError.h"
#include "exchange/TimedDescriptions.h"
#include "platform/FileOps.h"
#include "platform/MountSource.h"
#include "platform/MountTable.h"
#include "platform/VolumeIdentity.h"
#include "platform/WallClock.h"
#include "platform/XdgFolders.h"
#include "search/FolderScan.h"
#include "store/Copies.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/KeyRule.h"
#include "store/MachineId.h"
#include "store/Revisions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace bw {

namespace {

// A revision as every machine names it: its time of change and origin.
struct RevisionId {
    qint64 changed = 0;
    QString origin;
    bool operator==(const RevisionId&) const = default;
    auto operator<=>(const RevisionId& o) const { return std::tie(changed, origin) <=> std::tie(o.changed, o.origin); }
};

// The latest revision of a key known here.
struct Known {
    RevisionId id;
    bool deleted = false;
    std::optional<RevisionId> replaces;
};

struct LogLine {
    TimedDescription d;
    std::optional<RevisionId> replaces;
    bool resolved = false;
    // A line that compaction made the last of a run of its origin's changes of the key, each
    // replacing the one before: the revision the run began from (none: it began the key).
    bool hasSince = false;
    std::optional<RevisionId> since;
    RevisionId id() const { return {d.changedNs, d.origin}; }
    // Whether this line's change was made on top of `known`, the revision of its key known here.
    bool follows(const RevisionId& known) const
    {
        if (replaces && *replaces == known)
            return true;
        if (!hasSince)
            return false;
        if (since && *since == known)
            return true;
        // A revision of the run that compaction dropped: made where this line was, in between.
        return known.origin == d.origin && known < id() && (!since || *since < known);
    }
};

std::optional<Known> syncedKnown(Database& db, const QString& key)
{
    Statement& s = db.cached(R"(SELECT "Changed", "Origin", "Deleted", "Replaces Changed", "Replaces Origin"
        FROM SyncKeys WHERE "Key" = ?1)");
    StatementReset reset(s);
    s.bind(1, key);
    if (!s.step())
        return std::nullopt;
    Known k{{s.int64(0), s.text(1)}, s.int64(2) != 0, std::nullopt};
    if (!s.isNull(3))
        k.replaces = RevisionId{s.int64(3), s.text(4)};
    return k;
}

std::optional<RevisionId> idOfRevision(Database& db, std::optional<qint64> number)
{
    if (!number)
        return std::nullopt;
    if (std::optional<Revision> r = revisionByNumber(db, *number))
        return RevisionId{r->changedNs, r->origin};
    return std::nullopt;
}

std::optional<qint64> storedRowid(Database& db, const QString& key)
{
    Statement& s
        = db.cached(R"(SELECT rowid FROM Descriptions WHERE )" BW_KEY_OF("\"File Name\"") " = " BW_KEY_OF("?1"));
    StatementReset reset(s);
    s.bind(1, key);
    if (!s.step())
        return std::nullopt;
    return s.int64(0);
}

// What this store knows of key: what a sync saw, else its own latest revision of the description
// stored, or of the one deleted, under that key.
std::optional<Known> knownOf(Database& db, const QString& key)
{
    if (std::optional<Known> k = syncedKnown(db, key))
        return k;
    std::optional<qint64> record = storedRowid(db, key);
    if (!record)
        record = deletedRecordOf(db, key);
    if (!record)
        return std::nullopt;
    const std::optional<Revision> r = latestRevisionOf(db, *record);
    if (!r)
        return std::nullopt;
    return Known{{r->changedNs, r->origin}, r->deleted, idOfRevision(db, r->replaces)};
}

// The latest deletion of key before revision `number`: what a description that now takes the key
// replaced, as the others know it.
std::optional<Known> deletionBefore(Database& db, const QString& key, qint64 number)
{
    Statement& s
        = db.cached(R"(SELECT r."Changed", o."Machine" FROM Revisions r JOIN Origins o ON o."Origin" = r."Origin"
        WHERE r."Deleted" = 1 AND )" BW_KEY_OF("r.\"File Name\"") " = " BW_KEY_OF("?1") R"( AND r."Revision" < ?2
        ORDER BY r."Revision" DESC LIMIT 1)");
    StatementReset reset(s);
    s.bind(1, key).bind(2, number);
    if (!s.step())
        return std::nullopt;
    return Known{{s.int64(0), s.text(1)}, true, std::nullopt};
}

void remember(Database& db, const QString& key, const Known& k)
{
    Statement& s = db.cached(R"(INSERT OR REPLACE INTO SyncKeys
        ("Key", "Changed", "Origin", "Deleted", "Replaces Changed", "Replaces Origin") VALUES (?1, ?2, ?3, ?4, ?5, ?6))");
    StatementReset reset(s);
    s.bind(1, key).bind(2, k.id.changed).bind(3, k.id.origin).bind(4, qint64(k.deleted));
    if (k.replaces)
        s.bind(5, k.replaces->changed).bind(6, k.replaces->origin);
    else
        s.bindNull(5).bindNull(6);
    s.step();
}

void setLastSent(Database& db, const QString& machine, qint64 revision)
{
    Statement& s = db.cached(R"(INSERT OR REPLACE INTO SyncSent ("Machine", "Revision") VALUES (?1, ?2))");
    StatementReset reset(s);
    s.bind(1, machine).bind(2, revision);
    s.step();
}

// Where reading of a log stands: the generation of the file (1 more at each compaction, 0 before
// the first) and the bytes of it read.
struct LogPlace {
    qint64 generation = 0;
    qint64 offset = 0;
};

LogPlace readPlace(Database& db, const QString& machine)
{
    Statement& s = db.cached(R"(SELECT "Generation", "Offset" FROM SyncLogs WHERE "Machine" = ?1)");
    StatementReset reset(s);
    s.bind(1, machine);
    return s.step() ? LogPlace{s.int64(0), s.int64(1)} : LogPlace{};
}

void setReadPlace(Database& db, const QString& machine, const LogPlace& place)
{
    // A new generation has not been told to anyone yet.
    Statement& s = db.cached(R"(INSERT INTO SyncLogs ("Machine", "Offset", "Generation", "Reported")
        VALUES (?1, ?2, ?3, -1) ON CONFLICT ("Machine") DO UPDATE SET "Offset" = excluded."Offset",
        "Generation" = excluded."Generation",
        "Reported" = CASE WHEN "Generation" = excluded."Generation" THEN "Reported" ELSE -1 END)");
    StatementReset reset(s);
    s.bind(1, machine).bind(2, place.offset).bind(3, place.generation);
    s.step();
}

// What every sync and every commit's send asks first, in one statement: a short command pays for
// the preparing of each statement it runs.
struct SyncState {
    std::optional<LogPlace> ownEnd; // ownEnd()
    // What this machine last sent. It is kept apart from what was read of the others' logs: a copy
    // of the store taken to another machine reads the log of the machine it came from.
    std::optional<qint64> sent;
    qint64 last = 0; // the store's last revision
    bool resolved = false; // settled conflicts wait to be told
    bool unmapped = false; // lines wait for their root
    bool unreported = false; // what was read of another log has not been told
    qint64 unflushed = 0; // bytes of SyncUnflushed
    QString unflushedBoot; // the boot in which they were appended
};

SyncState syncState(Database& db, const QString& machine)
{
    // Plain scalar subqueries: each join, EXISTS or coalesce costs the preparing more.
    Statement& s = db.cached(R"(SELECT
        (SELECT "Generation" FROM SyncReaders WHERE "Log" = ?1 AND "Reader" = ?1),
        (SELECT "Offset" FROM SyncReaders WHERE "Log" = ?1 AND "Reader" = ?1),
        (SELECT "Revision" FROM SyncSent WHERE "Machine" = ?1), (SELECT max("Revision") FROM Revisions),
        (SELECT 1 FROM SyncResolved), (SELECT 1 FROM SyncUnmapped),
        (SELECT 1 FROM SyncLogs WHERE "Offset" != "Reported"),
        (SELECT sum(length("Lines")) FROM SyncUnflushed), (SELECT "Boot" FROM SyncUnflushed))");
    StatementReset reset(s);
    s.bind(1, machine);
    SyncState state;
    if (!s.step())
        return state;
    if (!s.isNull(0))
        state.ownEnd = LogPlace{s.int64(0), s.int64(1)};
    if (!s.isNull(2))
        state.sent = s.int64(2);
    state.last = s.int64(3);
    state.resolved = s.int64(4) != 0;
    state.unmapped = s.int64(5) != 0;
    state.unreported = s.int64(6) != 0;
    state.unflushed = s.int64(7);
    state.unflushedBoot = s.text(8);
    return state;
}

// The size of the file at path; -1 when there is none.
qint64 sizeOfFile(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_size) : -1;
}

QJsonValue textValue(const QVariant& v)
{
    return v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(v.toString());
}

// Paths differ between machines. A key below this machine's home goes into the log relative to it,
// under the root "home", and comes out below the home of the machine that reads it (/home/ann
// here, /home/ann.smith there). A key on a drive or share of its own, mounted elsewhere than the
// system's and the home's volume, goes relative to the volume, under the root "drive:" and its
// identity (VolumeIdentity.h), and comes out wherever the reader has it mounted. Every other key
// travels as it is.
const QLatin1String HomeRoot("home");
const QLatin1String DriveRoot("drive:");

class Roots {
public:
    Roots()
    {
        const QString home = QDir::cleanPath(homeFolder());
        if (!home.isEmpty() && home != QLatin1String("/"))
            m_home = home + QLatin1Char('/');
    }

    // The root and key of `key` in a log: no root for a key that travels as it is.
    std::pair<QString, QString> relative(const QString& key) const
    {
        if (!m_home.isEmpty() && key.startsWith(m_home) && key.size() > m_home.size())
            return {HomeRoot, key.mid(m_home.size())};
        if (!key.startsWith(QLatin1Char('/')))
            return {};
        const QByteArray path = QFile::encodeName(key);
        // Most keys outside the home folder are on the system's volume, which the mount points tell
        // without the identity of every volume.
        if (!m_mounts && !belowAMount(path))
            return {};
        const std::optional<VolumePlace> p = volumePlaceOf(mounts(), path);
        if (!p || p->volume.isEmpty() || p->mountPoint == "/" || p->volume == m_homeVolume)
            return {};
        return {DriveRoot + QString::fromUtf8(p->volume),
            p->inside.isEmpty() ? QStringLiteral("/") : QFile::decodeName(p->inside)};
    }

    // Whether some key relative to root may have a place here now.
    bool mayHave(const QString& root) const
    {
        if (root == HomeRoot)
            return !m_home.isEmpty();
        if (!root.startsWith(DriveRoot))
            return false;
        const QByteArray volume = root.mid(DriveRoot.size()).toUtf8();
        return std::any_of(mounts().mounts().begin(), mounts().mounts().end(),
            [&](const MountTable::Mount& m) { return m.volume == volume; });
    }

    // The key here of `key` relative to root; nothing while this machine does not have the root.
    std::optional<QString> absolute(const QString& root, const QString& key) const
    {
        if (root == HomeRoot) {
            if (m_home.isEmpty() || key.startsWith(QLatin1Char('/')) || key.isEmpty())
                return std::nullopt;
            return m_home + key;
        }
        if (!root.startsWith(DriveRoot) || !key.startsWith(QLatin1Char('/')))
            return std::nullopt;
        const QByteArray path = pathOnVolume(mounts(), root.mid(DriveRoot.size()).toUtf8(),
            key == QLatin1String("/") ? QByteArray() : QFile::encodeName(key));
        if (path.isEmpty())
            return std::nullopt;
        return QFile::decodeName(path);
    }

private:
    bool belowAMount(const QByteArray& path) const
    {
        if (!m_points)
            m_points = MountSource::current().mountPoints();
        return std::any_of(m_points->begin(), m_points->end(), [&](const QByteArray& point) {
            return point != "/" && path.startsWith(point) && (path.size() == point.size() || path[point.size()] == '/');
        });
    }

    // Read at the first key that needs it: most syncs send and read keys below the home folder.
    const MountTable& mounts() const
    {
        if (!m_mounts) {
            m_mounts = MountSource::current().table();
            if (!m_home.isEmpty())
                if (const std::optional<VolumePlace> p = volumePlaceOf(*m_mounts, QFile::encodeName(m_home.chopped(1))))
                    m_homeVolume = p->volume;
        }
        return *m_mounts;
    }

    mutable std::optional<std::vector<QByteArray>> m_points;
    mutable std::shared_ptr<const MountTable> m_mounts;
    QString m_home;
    mutable QByteArray m_homeVolume;
};

QJsonValue jsonOf(const std::optional<RevisionId>& id)
{
    if (!id)
        return QJsonValue(QJsonValue::Null);
    return QJsonObject{{QLatin1String("changed"), id->changed}, {QLatin1String("origin"), id->origin}};
}

// {"changed", "origin"} or null (none) into *id; false for anything else.
bool revisionIdOf(const QJsonValue& v, std::optional<RevisionId>* id)
{
    *id = std::nullopt;
    if (v.isUndefined() || v.isNull())
        return true;
    const QJsonObject r = v.toObject();
    if (!r.value(QLatin1String("changed")).isDouble() || !r.value(QLatin1String("origin")).isString())
        return false;
    *id = RevisionId{r.value(QLatin1String("changed")).toInteger(), r.value(QLatin1String("origin")).toString()};
    return true;
}

QByteArray lineOf(const LogLine& l, const Roots& roots)
{
    QJsonObject o;
    if (const auto [root, key] = roots.relative(l.d.key); !root.isEmpty()) {
        o.insert(QLatin1String("key"), key);
        o.insert(QLatin1String("root"), root);
    } else {
        o.insert(QLatin1String("key"), l.d.key);
    }
    if (l.resolved) {
        o.insert(QLatin1String("resolved"), true);
    } else {
        o.insert(QLatin1String("description"), l.d.deleted ? QJsonValue(QJsonValue::Null) : textValue(l.d.description));
        o.insert(QLatin1String("date"), textValue(l.d.dateCreated));
        if (l.d.deleted)
            o.insert(QLatin1String("deleted"), true);
        o.insert(QLatin1String("replaces"), jsonOf(l.replaces));
    }
    o.insert(QLatin1String("changed"), l.d.changedNs);
    o.insert(QLatin1String("origin"), l.d.origin);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// A line of another machine's log; nothing for one that is no revision. *unknownRoot is set to the
// root of a key relative to a root that this machine does not have, which waits.
std::optional<LogLine> logLineOf(QByteArrayView bytes, const Roots& roots, QString* unknownRoot)
{
    unknownRoot->clear();
    QString error;
    std::optional<TimedDescription> d = timedDescriptionOfJson(bytes, &error);
    if (!d || d->origin.isEmpty())
        return std::nullopt;
    LogLine l{std::move(*d), std::nullopt, false, false, std::nullopt};
    const QJsonObject o = QJsonDocument::fromJson(bytes.toByteArray()).object();
    const QJsonValue root = o.value(QLatin1String("root"));
    if (!root.isUndefined() && !root.isNull()) {
        const std::optional<QString> key = roots.absolute(root.toString(), l.d.key);
        if (!key) {
            *unknownRoot = root.toString();
            if (unknownRoot->isEmpty())
                *unknownRoot = QStringLiteral("?");
            return l;
        }
        l.d.key = *key;
    }
    l.resolved = o.value(QLatin1String("resolved")).toBool(false);
    if (!revisionIdOf(o.value(QLatin1String("replaces")), &l.replaces))
        return std::nullopt;
    const QJsonValue since = o.value(QLatin1String("since"));
    l.hasSince = !since.isUndefined();
    if (l.hasSince && !revisionIdOf(since, &l.since))
        return std::nullopt;
    if (l.d.deleted)
        l.d.description = QVariant();
    return l;
}

// The first line of a compacted log, {"compacted": S, "generation": G, "length": L}: generation G
// was made from the first S bytes of generation G - 1, which became the L bytes after this line;
// the rest of G - 1 follows them as it was. A log without it is generation 0.
struct LogHeader {
    qint64 generation = 0;
    qint64 compacted = 0;
    qint64 length = 0;
    qint64 size = 0; // of the line itself
};

AppError cannotWriteLog(int err, const QString& path)
{
    return AppError(err,
        QStringLiteral("Cannot write the sync log %1: %2. Nothing was sent; the next sync tries again.")
            .arg(path, QString::fromLocal8Bit(std::strerror(err))));
}

std::optional<LogHeader> headerOf(QByteArrayView bytes);

// The boot the system is in, empty where it does not say. Lines in the page cache survive the end
// of the process that wrote them; only a stop of the system loses them.
const QString& bootId()
{
    static const QString id = QString::fromLatin1(
        readRegularFile(QByteArrayLiteral("/proc/sys/kernel/random/boot_id"), 64).value_or(QByteArray()).trimmed());
    return id;
}

struct Appended {
    std::optional<LogPlace> end; // nothing when the header cannot be read
    qint64 start = 0; // where the lines went
    bool flushed = true; // forced to disk
};

// Appends whole lines to the log, and says where it ends now, in the generation that its header
// names. A last line that a killed process left without its line end was never read by anyone
// (readers wait for the line end), so it goes first. The lines are forced to disk unless the log
// was exactly `unflushedAfter` (its generation and size) before: what the store then keeps of
// them is bound to the same place.
Appended appendToLog(const QString& path, const QByteArray& lines, std::optional<LogPlace> unflushedAfter = {})
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw cannotWriteLog(errno, path);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw cannotWriteLog(errno, path);
    off_t end = st.st_size;
    if (end > 0) {
        // Back to just after the last line end.
        char c = 0;
        off_t keep = end;
        while (keep > 0) {
            if (::pread(fd, &c, 1, keep - 1) != 1)
                throw cannotWriteLog(errno ? errno : EIO, path);
            if (c == '\n')
                break;
            --keep;
        }
        if (keep != end) {
            if (::ftruncate(fd, keep) != 0)
                throw cannotWriteLog(errno, path);
            end = keep;
        }
    }
    qsizetype written = 0;
    while (written < lines.size()) {
        const ssize_t n = ::pwrite(fd, lines.constData() + written, size_t(lines.size() - written), end + written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            // What was appended is not whole: it goes, so that the log ends with a line end again.
            if (::ftruncate(fd, end) != 0) { }
            throw cannotWriteLog(err, path);
        }
        written += n;
    }
    // The header, read through the same descriptor: the file at path may be replaced meanwhile.
    char first[256];
    const ssize_t got = ::pread(fd, first, sizeof first, 0);
    if (got < 0)
        throw cannotWriteLog(errno, path);
    const std::optional<LogHeader> h = headerOf(QByteArrayView(first, got));
    Appended a{std::nullopt, end, true};
    if (h)
        a.end = LogPlace{h->generation, end + lines.size()};
    a.flushed = !h || !unflushedAfter || unflushedAfter->generation != h->generation
        || unflushedAfter->offset != qint64(st.st_size);
    if (a.flushed && ::fsync(fd) != 0)
        throw cannotWriteLog(errno, path);
    return a;
}

// Lines of a log that are in the store and not forced to disk are at most this much: past it, a
// command forces them out, once for all of them.
constexpr qint64 UnflushedLimit = 64 * 1024;

void noteUnflushed(Database& db, const Appended& a, const QByteArray& lines)
{
    Statement& s = db.cached(
        R"(INSERT OR REPLACE INTO SyncUnflushed ("Offset", "Generation", "Boot", "Lines") VALUES (?1, ?2, ?3, ?4))");
    StatementReset reset(s);
    s.bind(1, a.start).bind(2, a.end->generation).bind(3, bootId()).bindBlob(4, lines);
    s.step();
}

// Once the log is forced to disk, what the store kept of it goes.
void forgetUnflushed(Database& db)
{
    db.exec("DELETE FROM SyncUnflushed");
}

// Puts back the lines of this machine's log that the store kept while they were not forced to
// disk, where the system stopped since (another boot) or the log is shorter than the store left
// it: each batch is written again at its place, where the file does not hold it, so that the log
// is byte for byte what any reader may have read of it. A log that is not the one they went into
// (another generation, or shorter than where they began: an older copy came back) keeps them not.
void putBackUnflushed(Database& db, const QString& path, SyncState& state, qint64& logSize)
{
    if (state.unflushed == 0 || !state.ownEnd || (state.unflushedBoot == bootId() && logSize >= state.ownEnd->offset))
        return;
    struct Batch {
        qint64 offset;
        qint64 generation;
        QByteArray lines;
    };
    std::vector<Batch> batches;
    {
        Statement s(db, R"(SELECT "Offset", "Generation", "Lines" FROM SyncUnflushed ORDER BY "Offset")");
        while (s.step())
            batches.push_back({s.int64(0), s.int64(1), s.blob(2)});
    }
    state.unflushed = 0;
    forgetUnflushed(db);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || batches.empty())
        return;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    char first[256];
    const ssize_t got = ::pread(fd, first, sizeof first, 0);
    if (::fstat(fd, &st) != 0 || got < 0)
        throw cannotWriteLog(errno, path);
    const std::optional<LogHeader> h = headerOf(QByteArrayView(first, got));
    if (!h || qint64(st.st_size) < batches.front().offset
        || std::any_of(batches.begin(), batches.end(), [&](const Batch& b) { return b.generation != h->generation; }))
        return;
    for (const Batch& b : batches) {
        QByteArray there(b.lines.size(), Qt::Uninitialized);
        const ssize_t n = ::pread(fd, there.data(), size_t(there.size()), b.offset);
        if (n == there.size() && there == b.lines)
            continue;
        for (qsizetype written = 0; written < b.lines.size();) {
            const ssize_t w
                = ::pwrite(fd, b.lines.constData() + written, size_t(b.lines.size() - written), b.offset + written);
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                throw cannotWriteLog(errno, path);
            written += w;
        }
    }
    if (::fsync(fd) != 0 || ::fstat(fd, &st) != 0)
        throw cannotWriteLog(errno, path);
    logSize = qint64(st.st_size);
}

qint64 nowNs()
{
    return qint64(WallClock::current().utcNanoseconds());
}

// This machine's changes since the last sync, as log lines; remembers each in SyncKeys. A change
// carries a time after that of the revision it replaces, even when this machine's clock is behind:
// otherwise a machine whose clock runs late could never change a text that came from one ahead.
std::vector<LogLine> changesToSend(Database& db, const QString& machine, const SyncState& state)
{
    std::vector<LogLine> lines;
    auto add = [&](TimedDescription d, std::optional<Known> before) {
        LogLine l{std::move(d), std::nullopt, false, false, std::nullopt};
        if (before) {
            l.replaces = before->id;
            l.d.changedNs = std::max(l.d.changedNs, before->id.changed + 1);
        }
        remember(db, l.d.key, Known{l.id(), l.d.deleted, l.replaces});
        lines.push_back(std::move(l));
    };

    const std::optional<qint64>& sent = state.sent;
    const qint64 last = state.last;
    if (!sent) {
        // The first sync of this store: everything it holds, as it is now, each with the time and
        // origin of its latest change, so that a machine that starts from a copy of it finds
        // nothing new.
        for (TimedDescription& d : timedDescriptions(db)) {
            LogLine l{std::move(d), std::nullopt, false, false, std::nullopt};
            // A description without history (written by another program, the sqlite3 shell) is
            // named by what it holds, the same on every machine that has it alike: copies of one
            // store find no conflict in it, and two different texts are one.
            if (l.d.origin.isEmpty()) {
                QCryptographicHash hash(QCryptographicHash::Md5);
                hash.addData(l.d.key.toUtf8() + '\n' + l.d.description.toString().toUtf8() + '\n'
                    + l.d.dateCreated.toString().toUtf8());
                l.d.origin = QString::fromLatin1(hash.result().toHex());
            }
            // What this machine changed replaced the newest revision that came from elsewhere,
            // which is all that another machine can know of the key.
            if (l.d.origin == machine) {
                for (const Revision& r : historyOf(db, l.d.key))
                    if (r.origin != machine) {
                        l.replaces = RevisionId{r.changedNs, r.origin};
                        break;
                    }
            } else if (std::optional<Known> k = knownOf(db, l.d.key)) {
                l.replaces = k->replaces;
            }
            remember(db, l.d.key, Known{l.id(), l.d.deleted, l.replaces});
            lines.push_back(std::move(l));
        }
    } else {
        Statement& s = db.cached(R"(SELECT r."File Name", r."Description", r."Deleted", r."Changed", r."Date Created",
                   d."Date Created", p."File Name", p."Description", p."Deleted", p."Changed", po."Machine",
                   r."Revision"
            FROM Revisions r
            LEFT JOIN Descriptions d ON d.rowid = r."Record"
            LEFT JOIN Revisions p ON p."Revision" = r."Replaces"
            LEFT JOIN Origins po ON po."Origin" = p."Origin"
            WHERE r."Revision" > ?1 AND r."Origin" = (SELECT "Origin" FROM Origins WHERE "Machine" = ?2)
            ORDER BY r."Revision")");
        StatementReset reset(s);
        s.bind(1, *sent).bind(2, machine);
        while (s.step()) {
            const QString key = s.text(0);
            const bool deleted = s.int64(2) != 0;
            const qint64 changed = s.int64(3);
            const QVariant date = deleted ? s.value(4) : s.value(5);
            std::optional<Known> before = syncedKnown(db, key);
            if (!s.isNull(6)) {
                const QString previousKey = s.text(6);
                const Known previous{{s.int64(9), s.text(10)}, s.int64(8) != 0, std::nullopt};
                if (previousKey != key && !previous.deleted) {
                    // A re-key: the old key's description went.
                    std::optional<Known> old = syncedKnown(db, previousKey);
                    add({previousKey, s.value(7), date, changed, machine, true}, old ? old : previous);
                } else if (!before) {
                    before = previous;
                }
            }
            if (!before)
                before = deletionBefore(db, key, s.int64(11));
            add({key, deleted ? QVariant() : s.value(1), date, changed, machine, deleted}, before);
        }
    }
    // A sync with nothing to send writes nothing to the store.
    if (sent != last)
        setLastSent(db, machine, last);

    if (!state.resolved)
        return lines;
    Statement resolved(db, R"(SELECT "Key" FROM SyncResolved ORDER BY "Key")");
    while (resolved.step()) {
        const QString key = resolved.text(0);
        const std::optional<Known> k = knownOf(db, key);
        LogLine l{{key, {}, {}, std::max(nowNs(), k ? k->id.changed + 1 : 0), machine, false}, std::nullopt, true,
            false, std::nullopt};
        lines.push_back(std::move(l));
    }
    db.exec("DELETE FROM SyncResolved");
    return lines;
}

struct OtherLog {
    QString machine;
    QString path;
};

std::vector<OtherLog> otherLogs(const QString& folder, const QString& machine)
{
    // changes-<32 lower-case hex digits>.jsonl, read by hand from the folder's entries: every
    // writing command lists the folder twice.
    const auto isId = [](std::string_view id) {
        return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        });
    };
    const std::string_view prefix("changes-"), suffix(".jsonl");
    std::vector<OtherLog> logs;
    // The folder may be a link to where the file-sync engine keeps it, so it is opened through it.
    const FolderFd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return logs;
    const QByteArray own = machine.toLatin1();
    FolderScan scan;
    while (scan.readSlice(dir.get(), [&](const FolderScan::Entry& e) {
        const std::string_view name(e.name, e.length);
        if (name.size() != prefix.size() + 32 + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
            return true;
        const std::string_view id = name.substr(prefix.size(), 32);
        if (!isId(id) || own == QByteArrayView(id.data(), qsizetype(id.size())))
            return true;
        const QString path = folder + QLatin1Char('/') + QLatin1String(name.data(), qsizetype(name.size()));
        if (QFileInfo(path).isFile())
            logs.push_back({QString::fromLatin1(id.data(), qsizetype(id.size())), path});
        return true;
    })) { }
    std::sort(logs.begin(), logs.end(), [](const OtherLog& x, const OtherLog& y) { return x.machine < y.machine; });
    return logs;
}

const QByteArrayView HeaderStart("{\"compacted\":");

// A log is compacted once every machine has read this much of it, and more than the last
// compaction left: it stays within about twice what one line a key takes, plus what is unread.
constexpr qint64 CompactionStretch = 1 << 20;

// Nothing while the file's first line is not whole, or is a header that cannot be read.
std::optional<LogHeader> headerOf(QByteArrayView bytes)
{
    if (!bytes.startsWith(HeaderStart))
        return LogHeader{};
    const qsizetype end = bytes.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(bytes.first(end).toByteArray()).object();
    const QJsonValue g = o.value(QLatin1String("generation")), c = o.value(QLatin1String("compacted")),
                     n = o.value(QLatin1String("length"));
    if (!g.isDouble() || !c.isDouble() || !n.isDouble() || g.toInteger() < 1)
        return std::nullopt;
    return LogHeader{g.toInteger(), c.toInteger(), n.toInteger(), end + 1};
}

QByteArray headerLine(const LogHeader& h)
{
    return "{\"compacted\":" + QByteArray::number(h.compacted) + ",\"generation\":" + QByteArray::number(h.generation)
        + ",\"length\":" + QByteArray::number(h.length) + "}\n";
}

std::optional<LogHeader> headerOfFile(QFile& file)
{
    const QByteArray first = file.peek(256);
    if (!first.startsWith(HeaderStart))
        return LogHeader{};
    return headerOf(file.readLine(4096));
}

// The whole lines of a log that were not read from `from`, and where reading stands after them.
// A generation after the one read starts over after its header, unless the reader had read all
// that the compaction took in: then it goes on where it was, in the new file's terms. A log older
// than what was read (an older copy of it came back) has nothing new.
QByteArray newLines(const QString& path, const LogPlace& from, LogPlace* next)
{
    *next = from;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::optional<LogHeader> h = headerOfFile(file);
    if (!h || h->generation < from.generation)
        return {};
    qint64 start = std::max(from.offset, h->size);
    if (h->generation == from.generation + 1 && from.offset >= h->compacted)
        start = h->size + h->length + (from.offset - h->compacted);
    else if (h->generation > from.generation)
        start = h->size;
    *next = {h->generation, start};
    if (file.size() <= start || !file.seek(start))
        return {};
    QByteArray bytes = file.readAll();
    const qsizetype end = bytes.lastIndexOf('\n');
    if (end < 0)
        return {};
    bytes.truncate(end + 1);
    next->offset = start + bytes.size();
    return bytes;
}

// A line of a log that says how far its machine had read each log: {"origin", "read": {machine:
// {"generation", "offset"}}}. The text of a description cannot hold these bytes unescaped.
bool isReadLine(QByteArrayView line)
{
    return line.contains("\"read\":{");
}

// Tells the others how far this machine has read their logs, once it read more: what lets each of
// them compact its own log. Every log is named, so that the last such line says it all.
QByteArray readLine(Database& db, const QString& machine)
{
    Statement s(db, R"(SELECT "Machine", "Generation", "Offset", "Reported" FROM SyncLogs ORDER BY "Machine")");
    QJsonObject read;
    bool news = false;
    while (s.step()) {
        news = news || s.int64(2) != s.int64(3);
        read.insert(
            s.text(0), QJsonObject{{QLatin1String("generation"), s.int64(1)}, {QLatin1String("offset"), s.int64(2)}});
    }
    if (!news)
        return {};
    const QJsonObject o{{QLatin1String("origin"), machine}, {QLatin1String("read"), read}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

void noteReported(Database& db)
{
    db.exec(R"(UPDATE SyncLogs SET "Reported" = "Offset" WHERE "Reported" != "Offset")");
}

// What `reader` says it has read of this machine's log.
void takeReadLine(Database& db, QByteArrayView line, const QString& reader, const QString& machine)
{
    const QJsonObject o = QJsonDocument::fromJson(line.toByteArray()).object();
    const QJsonObject mine = o.value(QLatin1String("read")).toObject().value(machine).toObject();
    const QJsonValue g = mine.value(QLatin1String("generation")), n = mine.value(QLatin1String("offset"));
    if (!g.isDouble() || !n.isDouble())
        return;
    Statement& s = db.cached(R"(INSERT OR REPLACE INTO SyncReaders ("Log", "Reader", "Generation", "Offset")
        VALUES (?1, ?2, ?3, ?4))");
    StatementReset reset(s);
    s.bind(1, machine).bind(2, reader).bind(3, g.toInteger()).bind(4, n.toInteger());
    s.step();
}

// How much of its own log this machine's store accounts for: the log's generation and size when
// the store last recorded what it sent, in the same transaction. Lines beyond it were appended by
// a transaction that did not commit.
std::optional<LogPlace> ownEnd(Database& db, const QString& machine)
{
    Statement& s = db.cached(R"(SELECT "Generation", "Offset" FROM SyncReaders WHERE "Log" = ?1 AND "Reader" = ?1)");
    StatementReset reset(s);
    s.bind(1, machine);
    if (!s.step())
        return std::nullopt;
    return LogPlace{s.int64(0), s.int64(1)};
}

void noteOwnEnd(Database& db, const QString& machine, const LogPlace& end)
{
    Statement& s = db.cached(R"(INSERT OR REPLACE INTO SyncReaders ("Log", "Reader", "Generation", "Offset")
        VALUES (?1, ?1, ?2, ?3))");
    StatementReset reset(s);
    s.bind(1, machine).bind(2, end.generation).bind(3, end.offset);
    s.step();
}

AppError cannotCompact(int err, const QString& path)
{
    return AppError(err,
        QStringLiteral("Cannot compact the sync log %1: %2. It stays as it was.")
            .arg(path, QString::fromLocal8Bit(std::strerror(err))));
}

// Replaces the file at path by bytes in one step, so that a file-sync engine carries either the
// old file or the new one, never a part.
void replaceFile(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    QByteArray temp = QFile::encodeName(info.absolutePath() + QLatin1String("/.") + info.fileName()) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw cannotCompact(errno, path);
    struct Cleanup {
        int fd;
        QByteArray temp;
        bool done = false;
        ~Cleanup()
        {
            if (fd >= 0)
                ::close(fd);
            if (!done)
                ::unlink(temp.constData());
        }
    } cleanup{fd, temp};
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw cannotCompact(errno, path);
        written += n;
    }
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0)
        throw cannotCompact(errno, path);
    ::close(fd);
    cleanup.fd = -1;
    if (::rename(temp.constData(), QFile::encodeName(path).constData()) != 0)
        throw cannotCompact(errno, path);
    cleanup.done = true;
    const int dir = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// The lines of a stretch of this machine's log that every reader has read, fewer: of each run of
// changes of one key made here, each replacing the one before, only the last stays, saying where
// the run began ("since"); of the settlements of a key's conflict and of the read lines, the last.
// Lines made elsewhere (a first sync sends the store as it is) and lines not understood stay.
QByteArray compacted(QByteArrayView stretch, const QString& machine)
{
    struct Kept {
        QByteArrayView bytes;
        QJsonObject changed; // set when the line is written anew
        bool dropped = false;
    };
    struct Last {
        qsizetype index;
        RevisionId id;
        std::optional<RevisionId> replaces;
        bool hasSince;
        std::optional<RevisionId> since;
    };
    std::vector<Kept> kept;
    QHash<QString, Last> lastOfKey;
    QHash<QString, qsizetype> lastSettled;
    std::optional<qsizetype> lastRead;
    for (qsizetype start = 0; start < stretch.size();) {
        qsizetype end = stretch.indexOf('\n', start);
        if (end < 0)
            end = stretch.size();
        const QByteArrayView line = stretch.sliced(start, end - start);
        start = end + 1;
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype index = qsizetype(kept.size());
        kept.push_back({line, {}, false});
        if (isReadLine(line)) {
            if (lastRead)
                kept[*lastRead].dropped = true;
            lastRead = index;
            continue;
        }
        QJsonObject o = QJsonDocument::fromJson(line.toByteArray()).object();
        const QJsonValue changed = o.value(QLatin1String("changed")), origin = o.value(QLatin1String("origin"));
        if (!changed.isDouble() || !origin.isString() || !o.value(QLatin1String("key")).isString())
            continue;
        const QString key
            = o.value(QLatin1String("root")).toString() + QLatin1Char('\n') + o.value(QLatin1String("key")).toString();
        if (o.value(QLatin1String("resolved")).toBool(false)) {
            if (const auto it = lastSettled.constFind(key); it != lastSettled.constEnd())
                kept[*it].dropped = true;
            lastSettled.insert(key, index);
            continue;
        }
        Last now{index, {changed.toInteger(), origin.toString()}, std::nullopt, false, std::nullopt};
        const QJsonValue since = o.value(QLatin1String("since"));
        if (!revisionIdOf(o.value(QLatin1String("replaces")), &now.replaces) || !revisionIdOf(since, &now.since))
            continue;
        now.hasSince = !since.isUndefined();
        const auto it = lastOfKey.constFind(key);
        if (it != lastOfKey.constEnd() && it->id.origin == machine && now.id.origin == machine && now.replaces
            && *now.replaces == it->id) {
            kept[it->index].dropped = true;
            now.hasSince = true;
            now.since = it->hasSince ? it->since : it->replaces;
            o.insert(QLatin1String("since"), jsonOf(now.since));
            kept[index].changed = o;
        }
        lastOfKey.insert(key, now);
    }
    QByteArray out;
    out.reserve(stretch.size());
    for (const Kept& k : kept) {
        if (k.dropped)
            continue;
        if (!k.changed.isEmpty())
            out += QJsonDocument(k.changed).toJson(QJsonDocument::Compact);
        else
            out += k.bytes;
        out += '\n';
    }
    return out;
}

// How much of this machine's log, in the terms of its generation, every machine whose log is in
// the folder has said it read; nothing when one of them has not said so of this generation. With
// no other machine there, all of it.
std::optional<qint64> readByAll(
    Database& db, const QString& folder, const QString& machine, qint64 generation, qint64 size)
{
    qint64 least = size;
    Statement& s = db.cached(R"(SELECT "Generation", "Offset" FROM SyncReaders WHERE "Log" = ?1 AND "Reader" = ?2)");
    for (const OtherLog& log : otherLogs(folder, machine)) {
        StatementReset reset(s);
        s.bind(1, machine).bind(2, log.machine);
        if (!s.step() || s.int64(0) != generation)
            return std::nullopt;
        least = std::min(least, s.int64(1));
    }
    return least;
}

// Compacts this machine's log when every machine has read more of it, beyond what the last
// compaction made, than `atLeast` bytes and than that compaction made. Inside the caller's
// transaction: another process of this machine appends only under the store's write lock.
bool compactLog(Database& db, const QString& folder, const QString& machine, qint64 atLeast)
{
    const QString path = syncLogPath(folder, machine);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const std::optional<LogHeader> h = headerOfFile(file);
    if (!h)
        return false;
    const qint64 done = h->size + h->length;
    const std::optional<qint64> read = readByAll(db, folder, machine, h->generation, file.size());
    if (!read || *read - done <= std::max<qint64>(atLeast, atLeast > 0 ? done : 0))
        return false;
    file.seek(0);
    QByteArray bytes = file.readAll();
    file.close();
    bytes.truncate(bytes.lastIndexOf('\n') + 1);
    const qint64 upTo = *read;
    if (upTo > bytes.size() || upTo < h->size || (upTo > 0 && bytes[upTo - 1] != '\n'))
        return false;
    // Lines of a transaction that did not commit are told again first.
    if (const std::optional<LogPlace> end = ownEnd(db, machine);
        end && (end->generation != h->generation || end->offset != bytes.size()))
        return false;
    const QByteArray section = compacted(QByteArrayView(bytes).sliced(h->size, upTo - h->size), machine);
    const LogHeader next{h->generation + 1, upTo, section.size(), 0};
    const QByteArray rewritten = headerLine(next) + section + bytes.sliced(upTo);
    replaceFile(path, rewritten);
    forgetUnflushed(db);
    noteOwnEnd(db, machine, {next.generation, rewritten.size()});
    return true;
}

QVariant storedText(Database& db, const QString& key)
{
    Statement& s = db.cached(
        R"(SELECT "Description" FROM Descriptions WHERE )" BW_KEY_OF("\"File Name\"") " = " BW_KEY_OF("?1"));
    StatementReset reset(s);
    s.bind(1, key);
    return s.step() ? s.value(0) : QVariant();
}

struct StoredState {
    std::optional<qint64> rowid;
    QString key;
    QVariant text;
    QVariant date;
};

StoredState storedState(Database& db, const QString& key)
{
    Statement& s
        = db.cached(R"(SELECT rowid, "File Name", "Description", "Date Created" FROM Descriptions WHERE )" BW_KEY_OF(
            "\"File Name\"") " = " BW_KEY_OF("?1"));
    StatementReset reset(s);
    s.bind(1, key);
    if (!s.step())
        return {};
    return {s.int64(0), s.text(1), s.value(2), s.value(3)};
}

bool sameText(const QVariant& a, const QVariant& b)
{
    return a.isNull() == b.isNull() && a.toString() == b.toString();
}

// Writes the line's revision through the one write path, keeping its time and origin. False when
// the store refused it.
bool apply(Database& db, const LogLine& l)
{
    const CarriedChange carried(l.d.changedNs, l.d.origin);
    const StoredState stored = storedState(db, l.d.key);
    if (l.d.deleted) {
        if (stored.rowid)
            deleteDescription(db, *stored.rowid, stored.key);
    } else if (!stored.rowid || !sameText(stored.text, l.d.description) || !sameText(stored.date, l.d.dateCreated)) {
        mergeDescription(db, l.d.key, l.d.description, l.d.dateCreated);
    }
    return true;
}

void merge(Database& db, std::vector<LogLine>& lines, SyncReport& report)
{
    std::stable_sort(lines.begin(), lines.end(), [](const LogLine& a, const LogLine& b) { return a.id() < b.id(); });
    for (const LogLine& l : lines) {
        if (l.resolved) {
            if (copyRow(db, l.d.key, CopyKind::OtherMachine)) {
                forgetCopy(db, l.d.key, CopyKind::OtherMachine);
                ++report.resolved;
            }
            continue;
        }
        const std::optional<Known> known = knownOf(db, l.d.key);
        const Known incoming{l.id(), l.d.deleted, l.replaces};
        if (known && known->id == l.id())
            continue;
        bool takes = true;
        if (known) {
            const bool successor = l.follows(known->id);
            const bool predecessor = known->replaces && *known->replaces == l.id();
            takes = l.id() > known->id;
            if (!successor && !predecessor) {
                // Both changed since the last revision both had seen: the newer stays, the other
                // waits for the user's choice. Also when both made the same change, so that every
                // machine lists the same keys whatever the order the logs came in.
                const QVariant ours = storedText(db, l.d.key);
                const QVariant lost = takes ? ours : l.d.description;
                recordChangedElsewhere(
                    db, l.d.key, CopyKind::OtherMachine, CopyText(), lost.isNull() ? QString() : lost.toString());
                report.conflicts.push_back({l.d.key, takes ? l.d.description : ours, lost});
            }
        }
        if (!takes) {
            ++report.olderKept;
            continue;
        }
        try {
            apply(db, l);
        } catch (const AppError&) {
            ++report.unreadable;
            continue;
        }
        remember(db, l.d.key, incoming);
        report.changedKeys.push_back(l.d.key);
        ++report.takenIn;
    }
}

// A line whose root this machine does not have waits in the store, in the order read, and is
// taken in at a sync that finds the root (a drive plugged in).
void keepForItsRoot(Database& db, const QString& root, QByteArrayView line)
{
    Statement& s = db.cached(R"(INSERT INTO SyncUnmapped ("Root", "Line") VALUES (?1, ?2))");
    StatementReset reset(s);
    s.bind(1, root).bindBlob(2, line);
    s.step();
}

std::vector<LogLine> linesOfRootsNowKnown(Database& db, const Roots& roots)
{
    std::vector<LogLine> lines;
    QStringList found;
    {
        Statement s(db, R"(SELECT DISTINCT "Root" FROM SyncUnmapped)");
        while (s.step())
            if (roots.mayHave(s.text(0)))
                found << s.text(0);
    }
    for (const QString& root : found) {
        std::vector<qint64> taken;
        Statement s(db, R"(SELECT rowid, "Line" FROM SyncUnmapped WHERE "Root" = ?1 ORDER BY rowid)");
        s.bind(1, root);
        while (s.step()) {
            QString stillUnknown;
            const QByteArray line = s.blob(1);
            std::optional<LogLine> l = logLineOf(line, roots, &stillUnknown);
            if (l && !stillUnknown.isEmpty())
                continue;
            if (l)
                lines.push_back(std::move(*l));
            taken.push_back(s.int64(0));
        }
        Statement gone(db, R"(DELETE FROM SyncUnmapped WHERE rowid = ?1)");
        for (qint64 rowid : taken) {
            gone.bind(1, rowid);
            gone.step();
            gone.reset();
        }
    }
    return lines;
}

std::vector<SyncUnmappedKey> waitingForRoots(Database& db)
{
    std::vector<SyncUnmappedKey> keys;
    Statement& s = db.cached(R"(SELECT "Root", "Line" FROM SyncUnmapped ORDER BY rowid)");
    StatementReset reset(s);
    while (s.step())
        keys.push_back({s.text(0), QJsonDocument::fromJson(s.blob(1)).object().value(QLatin1String("key")).toString()});
    return keys;
}

// The lines that this machine appended to its log in a transaction that then failed or was killed
// before it committed: the others may take in revisions that this store never kept. Each key of
// them is told again as it is here, as a change that replaces the one the others got.
std::vector<LogLine> undoUncommitted(Database& db, const QString& path, const QString& machine, const Roots& roots,
    const std::optional<LogPlace>& end, qint64 size)
{
    // Most sends find the log where the store left it, which its size tells without reading it.
    QFile file(path);
    if (!end || size <= end->offset || !file.open(QIODevice::ReadOnly))
        return {};
    const std::optional<LogHeader> h = headerOfFile(file);
    if (!h || h->generation != end->generation || file.size() <= end->offset || !file.seek(end->offset))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<LogLine> lines;
    QSet<QString> told;
    for (qsizetype start = 0; start < bytes.size();) {
        const qsizetype stop = bytes.indexOf('\n', start);
        if (stop < 0)
            break;
        const QByteArrayView line = QByteArrayView(bytes).sliced(start, stop - start);
        start = stop + 1;
        if (isReadLine(line) || line.startsWith(HeaderStart))
            continue;
        QString unknownRoot;
        const std::optional<LogLine> l = logLineOf(line, roots, &unknownRoot);
        if (!l || !unknownRoot.isEmpty() || l->resolved || told.contains(l->d.key))
            continue;
        told.insert(l->d.key);
        const std::optional<Known> known = knownOf(db, l->d.key);
        const StoredState stored = storedState(db, l->d.key);
        LogLine again{
            {l->d.key, stored.rowid ? stored.text : QVariant(), stored.rowid ? stored.date : QVariant(),
                std::max({nowNs(), l->d.changedNs + 1, known ? known->id.changed + 1 : 0}), machine, !stored.rowid},
            l->id(), false, false, std::nullopt};
        remember(db, again.d.key, Known{again.id(), again.d.deleted, again.replaces});
        lines.push_back(std::move(again));
    }
    return lines;
}

// Appends what this machine has to send to its log, inside the caller's transaction, and records
// it; the number of lines sent. A command's send (`waits` false) leaves the lines to the disk's own
// time, kept in the store meanwhile, when the log ends where the store left it.
qsizetype send(Database& db, const QString& folder, const QString& machine, const Roots& roots, SyncState state,
    qint64 logSize, bool waits)
{
    const QString log = syncLogPath(folder, machine);
    putBackUnflushed(db, log, state, logSize);
    std::vector<LogLine> lines = undoUncommitted(db, log, machine, roots, state.ownEnd, logSize);
    for (LogLine& l : changesToSend(db, machine, state))
        lines.push_back(std::move(l));
    QByteArray bytes;
    for (const LogLine& l : lines)
        bytes += lineOf(l, roots);
    if (!bytes.isEmpty()) {
        bytes += state.unreported ? readLine(db, machine) : QByteArray();
        const bool mayWait
            = !waits && state.ownEnd && state.unflushed + bytes.size() <= UnflushedLimit && !bootId().isEmpty();
        const Appended a = appendToLog(log, bytes, mayWait ? state.ownEnd : std::nullopt);
        if (state.unreported)
            noteReported(db);
        if (a.end)
            noteOwnEnd(db, machine, *a.end);
        if (!a.flushed)
            noteUnflushed(db, a, bytes);
        else if (state.unflushed > 0)
            forgetUnflushed(db);
        return qsizetype(lines.size());
    }
    // Also a log that came back shorter (an older copy) is what the store accounts for from now on.
    QFile file(log);
    if (file.open(QIODevice::ReadOnly))
        if (const std::optional<LogHeader> h = headerOfFile(file))
            noteOwnEnd(db, machine, {h->generation, file.size()});
    return qsizetype(lines.size());
}

// Whether this machine has anything to send: a revision of its own after the last sent, or a
// settled conflict to tell. Read without the write lock, so that a writing command whose sync finds
// nothing new takes no lock and writes nothing.
bool hasSomethingToSend(const SyncState& state, qint64 logSize)
{
    return (state.ownEnd && logSize != state.ownEnd->offset) || !state.sent || *state.sent != state.last
        || state.resolved || (state.unflushed > 0 && state.unflushedBoot != bootId());
}

// Whether some other machine's log may hold a whole line not read yet, or a line that waited for its
// root may have it now: by each log's first line and size alone.
bool hasSomethingToRead(
    Database& db, const QString& folder, const QString& machine, const Roots& roots, const SyncState& state)
{
    for (const OtherLog& other : otherLogs(folder, machine)) {
        const LogPlace from = readPlace(db, other.machine);
        QFile file(other.path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const std::optional<LogHeader> h = headerOfFile(file);
        if (h && (h->generation != from.generation || file.size() > from.offset))
            return true;
    }
    if (!state.unmapped)
        return false;
    Statement& s = db.cached(R"(SELECT DISTINCT "Root" FROM SyncUnmapped)");
    StatementReset reset(s);
    while (s.step())
        if (roots.mayHave(s.text(0)))
            return true;
    return false;
}

// A sync's own transactions send what they send themselves.
bool g_syncing = false;
bool g_commitsLeftSomething = false;

struct Syncing {
    bool was = g_syncing;
    Syncing() { g_syncing = true; }
    ~Syncing() { g_syncing = was; }
};

} // namespace

QString syncLogPath(const QString& folder, const QString& machine)
{
    return folder + QLatin1String("/changes-") + machine + QLatin1String(".jsonl");
}

SyncReport syncWithFolder(Database& db, const QString& folder)
{
    const Syncing syncing;
    SyncReport report;
    report.folder = folder;
    if (!QFileInfo(folder).isDir()) {
        report.folderMissing = true;
        return report;
    }
    const QString machine = machineIdOf(db.path());
    const QString log = syncLogPath(folder, machine);
    const Roots roots;
    const SyncState state = syncState(db, machine);
    const bool sends = hasSomethingToSend(state, sizeOfFile(log));
    if (sends) {
        // Sent first, in a transaction of its own, from what the store holds under its write lock.
        Transaction t(db);
        report.sent = send(db, folder, machine, roots, syncState(db, machine), sizeOfFile(log), true);
        t.commit();
    }

    // What was sent may be what the others waited for to let this machine compact.
    if (!sends && !hasSomethingToRead(db, folder, machine, roots, state)) {
        if (state.unmapped)
            report.unmapped = waitingForRoots(db);
        return report;
    }
    Transaction t(db);
    std::vector<LogLine> incoming = linesOfRootsNowKnown(db, roots);
    qsizetype revisionLines = 0;
    for (const OtherLog& other : otherLogs(folder, machine)) {
        const LogPlace from = readPlace(db, other.machine);
        LogPlace next;
        const QByteArray bytes = newLines(other.path, from, &next);
        if (next.generation != from.generation || next.offset != from.offset)
            setReadPlace(db, other.machine, next);
        if (bytes.isEmpty())
            continue;
        ++report.logsRead;
        for (qsizetype start = 0; start < bytes.size();) {
            const qsizetype end = bytes.indexOf('\n', start);
            const QByteArrayView line = QByteArrayView(bytes).sliced(start, end - start);
            start = end + 1;
            if (line.trimmed().isEmpty() || line.startsWith(HeaderStart))
                continue;
            if (isReadLine(line)) {
                takeReadLine(db, line, other.machine, machine);
                continue;
            }
            ++revisionLines;
            QString unknownRoot;
            if (std::optional<LogLine> l = logLineOf(line, roots, &unknownRoot)) {
                if (!unknownRoot.isEmpty())
                    keepForItsRoot(db, unknownRoot, line);
                else
                    incoming.push_back(std::move(*l));
            } else {
                ++report.unreadable;
            }
        }
    }
    merge(db, incoming, report);
    // A key that conflicted more than once is listed once, as it ends.
    std::vector<SyncConflict> conflicts;
    QSet<QString> listed;
    for (auto it = report.conflicts.rbegin(); it != report.conflicts.rend(); ++it)
        if (!listed.contains(it->key)) {
            listed.insert(it->key);
            conflicts.push_back(*it);
        }
    std::sort(
        conflicts.begin(), conflicts.end(), [](const SyncConflict& a, const SyncConflict& b) { return a.key < b.key; });
    report.conflicts = std::move(conflicts);
    // What was read is told at once, so that the others can compact; lines that only said how far
    // someone read are not answered, or two machines would answer each other for ever.
    // Neither is needed for what was taken in, which stays when they fail: the next sync tries again.
    if (revisionLines > 0) {
        const QByteArray read = readLine(db, machine);
        try {
            if (!read.isEmpty()) {
                const std::optional<LogPlace> before = ownEnd(db, machine);
                const std::optional<LogPlace> end = appendToLog(log, read).end;
                forgetUnflushed(db);
                noteReported(db);
                // Lines appended by a transaction that did not commit stay unaccounted, for the
                // next send to tell again.
                if (end && (!before || end->offset - read.size() == before->offset))
                    noteOwnEnd(db, machine, {before ? before->generation : 0, end->offset});
            }
        } catch (const AppError&) {
        }
    }
    try {
        report.compacted = compactLog(db, folder, machine, CompactionStretch);
    } catch (const AppError&) {
    }
    report.unmapped = waitingForRoots(db);
    t.commit();
    return report;
}

bool compactSyncLog(Database& db, const QString& folder)
{
    const Syncing syncing;
    Transaction t(db);
    const QString machine = machineIdOf(db.path());
    // What the system may have lost of the log goes back first: it is what is compacted.
    SyncState state = syncState(db, machine);
    qint64 size = sizeOfFile(syncLogPath(folder, machine));
    putBackUnflushed(db, syncLogPath(folder, machine), state, size);
    const bool done = compactLog(db, folder, machine, 0);
    t.commit();
    return done;
}

void sendWithEveryCommit(Database& db, const QString& folder)
{
    g_commitsLeftSomething = false;
    db.setBeforeEveryCommit([&db, folder] {
        if (g_syncing)
            return;
        const Syncing syncing;
        // What fails here is tried again by the next sync, which says why: it never fails the
        // write whose transaction this is.
        try {
            const QString machine = machineIdOf(db.path());
            const QString log = syncLogPath(folder, machine);
            const SyncState state = syncState(db, machine);
            const qint64 size = sizeOfFile(log);
            // Most commits that send nothing (one that made no revision) end here, with no savepoint.
            if (!hasSomethingToSend(state, size) || (size < 0 && !QFileInfo(folder).isDir()))
                return;
            Transaction t(db);
            send(db, folder, machine, Roots(), state, size, false);
            t.commit();
        } catch (const AppError&) {
            g_commitsLeftSomething = true;
        }
    });
}

void stopSendingWithCommits(Database& db)
{
    db.setBeforeEveryCommit({});
}

bool commitsLeftSomethingToSend()
{
    return g_commitsLeftSomething;
}

void noteSyncConflictResolved(Database& db, const QString& key)
{
    forgetCopy(db, key, CopyKind::OtherMachine);
    Statement s(db, R"(INSERT OR IGNORE INTO SyncResolved ("Key") VALUES (?1))");
    s.bind(1, key);
    s.step();
}

} // namespace bw
