/*
 * Turns the store into a list of timed records, and merges such records from JSON Lines back into
 * it. In a merge, the reader cuts the file into lines, each line is parsed into a record, and the
 * record is compared with the stored row, or with the deletion, of its key. Equal content is only
 * counted, then the times of change decide between writing and keeping. All the writes share one
 * transaction, so a bad line anywhere undoes the lines merged before it.
 */
#include "TimedDescriptions.h"

#include "AppError.h"
#include "platform/FileOps.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/KeyRule.h"
#include "store/Revisions.h"
#include "store/Store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace bw {

namespace {

struct Stored {
    qint64 rowid;
    QString key;
    QVariant description;
    QVariant dateCreated;
};

std::optional<Stored> storedOf(Database& db, const QString& key)
{
    // Both keys pass through BW_KEY_OF, so the row's own key is returned with it, for the deletion
    // to use.
    Statement& s = db.cached(R"(SELECT rowid, "File Name", "Description", "Date Created" FROM Descriptions
        WHERE )" BW_KEY_OF("\"File Name\"") " = " BW_KEY_OF("?1"));
    // The result is built before this guard is destroyed, so the columns are read while the row is
    // still current.
    StatementReset reset(s);
    s.bind(1, key);
    if (!s.step())
        return std::nullopt;
    return Stored{s.int64(0), s.text(1), s.value(2), s.value(3)};
}

// A null and an empty text count as different, although both give an empty string.
bool sameValue(const QVariant& a, const QVariant& b)
{
    return a.isNull() == b.isNull() && a.toString() == b.toString();
}

// Whether the store's history of the record holds the file's version: then only the store
// changed since, and the record is simply older.
bool historyHolds(Database& db, const QString& key, const TimedDescription& d)
{
    // Time and deletion must both agree, and for a description the text too; the creation date is
    // not compared.
    for (const Revision& r : historyOf(db, key)) {
        if (r.changedNs == d.changedNs && r.deleted == d.deleted && (d.deleted || sameValue(r.text, d.description)))
            return true;
    }
    return false;
}

} // namespace

std::vector<TimedDescription> timedDescriptions(Database& db)
{
    std::vector<TimedDescription> all;
    {
        // The subquery picks the record's highest revision. The left joins keep a description that
        // has no revision; it gets the time 0 and no origin.
        Statement s(db, R"(SELECT d."File Name", d."Description", d."Date Created", r."Changed", o."Machine"
            FROM Descriptions d
            LEFT JOIN Revisions r ON r."Revision" = (SELECT max("Revision") FROM Revisions WHERE "Record" = d.rowid)
            LEFT JOIN Origins o ON o."Origin" = r."Origin" ORDER BY d.rowid)");
        while (s.step())
            all.push_back({s.text(0), s.value(1), s.value(2), s.isNull(3) ? 0 : s.int64(3), s.text(4), false});
    }
    for (const Revision& r : recentlyDeleted(db))
        all.push_back({r.key, r.text, r.dateCreated, r.changedNs, r.origin, true});
    return all;
}

std::optional<TimedDescription> timedDescriptionOfJson(QByteArrayView line, QString* error)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray(), &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = parse.error != QJsonParseError::NoError ? parse.errorString() : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    TimedDescription d;
    if (!o.value(QLatin1String("key")).isString() || o.value(QLatin1String("key")).toString().isEmpty()) {
        *error = QStringLiteral("it has no \"key\"");
        return std::nullopt;
    }
    d.key = o.value(QLatin1String("key")).toString();
    // A missing or null member leaves the value null, while another type, such as a number,
    // refuses the line.
    auto textOf = [&](const char* name, QVariant& out) {
        const QJsonValue v = o.value(QLatin1String(name));
        if (v.isString())
            out = v.toString();
        else if (!v.isNull() && !v.isUndefined())
            return false;
        return true;
    };
    if (!textOf("description", d.description) || !textOf("date", d.dateCreated)) {
        *error = QStringLiteral("its \"description\" or \"date\" is not a text");
        return std::nullopt;
    }
    const QJsonValue changed = o.value(QLatin1String("changed"));
    // The nanoseconds exceed a double's 53 bits: only an integer keeps them.
    if (!changed.isDouble() || changed.toInteger(-1) < 0) {
        *error = QStringLiteral("its \"changed\" is not a time in nanoseconds");
        return std::nullopt;
    }
    d.changedNs = changed.toInteger();
    d.origin = o.value(QLatin1String("origin")).toString();
    d.deleted = o.value(QLatin1String("deleted")).toBool(false);
    return d;
}

// A piece is at least one byte, since a reading that adds nothing is taken for the end of the
// file.
JsonLinesReader::JsonLinesReader(int fd, const QString& name, qsizetype pieceBytes)
    : m_fd(fd)
    , m_name(name)
    , m_pieceBytes(std::max<qsizetype>(1, pieceBytes))
{
}

JsonLinesReader::~JsonLinesReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool JsonLinesReader::next(QByteArrayView& line)
{
    for (;;) {
        // The search skips bytes already known to hold no LF, so a line spanning several pieces is
        // not scanned from its start each time.
        qsizetype end = m_held.indexOf('\n', std::max(m_pos, m_searched));
        if (end < 0 && m_eof) {
            if (m_pos >= m_held.size())
                return false;
            end = m_held.size();
        }
        if (end >= 0) {
            line = QByteArrayView(m_held).sliced(m_pos, end - m_pos);
            if (line.endsWith('\r'))
                line.chop(1);
            // A last line "ab" without a LF ends at 2 and moves the position to 3, past the held
            // bytes, so the next call returns false.
            m_pos = m_searched = end + 1;
            ++m_number;
            return true;
        }
        // The lines given are done with: only the one being read stays.
        m_held.remove(0, m_pos);
        // What remains was searched without finding a LF, so the search resumes at the first byte
        // of the next piece.
        m_searched = m_held.size();
        m_pos = 0;
        // At least as much again as is held: a long line costs a few readings of itself.
        m_eof = appendPieceOrThrow(m_fd, m_held, std::max(m_pieceBytes, m_held.size()), m_name) == 0;
    }
}

TimedMergeResult mergeTimedDescriptions(
    JsonLinesReader& lines, const QString& source, const BothChangedFound& bothChanged)
{
    TimedMergeResult result;
    Database& db = *dbDescriptions;
    Transaction t(db);
    // What each write leaves for the commit (its file's identity) is done every batch instead.
    constexpr qsizetype WritesPerBatch = 5000;
    qsizetype written = 0;
    QByteArrayView line;
    while (lines.next(line)) {
        // Blank lines are skipped but still numbered, so an error names the line as an editor
        // shows it.
        if (line.trimmed().isEmpty())
            continue;
        QString error;
        const std::optional<TimedDescription> read = timedDescriptionOfJson(line, &error);
        if (!read)
            throw AppError(EINVAL,
                QStringLiteral("Cannot import line %1 of %2: %3. Nothing was imported.")
                    .arg(lines.lineNumber())
                    .arg(source, error));
        const TimedDescription& d = *read;
        // Looked up afresh for each record: when a key comes twice in the file, the second record
        // is compared with what the first one wrote.
        const std::optional<Stored> stored = storedOf(db, d.key);
        qint64 storedNs = 0;
        // A key this store never had is new whatever the record's time: a store without history
        // (the sqlite3 shell's) exports its records with a time of 0, which no time here can beat.
        bool knownHere = stored.has_value();
        if (stored) {
            if (std::optional<Revision> latest = latestRevisionOf(db, stored->rowid))
                storedNs = latest->changedNs;
        } else if (std::optional<qint64> gone = deletedRecordOf(db, d.key)) {
            // A deletion here counts as a change of its own.
            knownHere = true;
            if (std::optional<Revision> latest = latestRevisionOf(db, *gone))
                storedNs = latest->changedNs;
        }
        // Checked before the times, so a newer record with equal content writes nothing and the
        // store keeps its own time. A deletion is the same when no row is stored.
        const bool same = d.deleted
            ? !stored
            : stored && sameValue(stored->description, d.description) && sameValue(stored->dateCreated, d.dateCreated);
        if (same) {
            ++result.unchanged;
            continue;
        }
        // A tie keeps the store's version: against a stored time of 200, a differing record of 200
        // stays out and one of 201 is written.
        if (knownHere && d.changedNs <= storedNs) {
            ++result.olderKept;
            // If the history holds versions of 100 and 200, a file's copy of the 100 one is merely
            // old; one of 150 that the history lacks was changed on both sides.
            if (!historyHolds(db, d.key, d)) {
                ++result.bothChanged;
                if (bothChanged)
                    bothChanged(
                        {d.key, stored ? stored->description : QVariant(), d.deleted ? QVariant() : d.description});
            }
            continue;
        }
        // Has to live until the write below is done, which takes the record's time and origin from
        // it.
        const CarriedChange carried(d.changedNs, d.origin);
        if (d.deleted) {
            // A row is certain here: a deletion without one was counted as unchanged above.
            deleteDescription(db, stored->rowid, stored->key);
            ++result.deleted;
        } else {
            bool added = false;
            mergeDescription(db, d.key, d.description, d.dateCreated, &added);
            ++(added ? result.added : result.replaced);
        }
        // Counts writes rather than lines, so it runs at 5000, 10000 and so on, and the commit is
        // left with the rest.
        if (++written % WritesPerBatch == 0)
            t.runBeforeCommitActions();
    }
    t.commit();
    return result;
}

} // namespace bw
