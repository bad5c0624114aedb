/*
 * Records what the outside copies of a description were last given and which paths still need
 * their copies brought up to date, as rows of Copies and MirrorQueue. A write first notes the
 * description it is about to replace, then queues its path; both steps have a variant that works
 * on a whole re-key through temp.Rekeyed. Later the queued paths are read back, each copy's
 * outcome is recorded, and the queue entry goes once the stored description is still the one aimed
 * at. No state is held here besides the database, and batches of paths travel as a single JSON
 * parameter.
 */
#include "Copies.h"

#include "Database.h"
#include "KeyRule.h"

#include <algorithm>

namespace bw {

namespace {

// NULL and empty text both come out as nothing, so comparing two CopyText values never sees a
// difference between a missing text and an empty one.
CopyText copyTextOf(const Statement& s, int column)
{
    if (s.isNull(column))
        return std::nullopt;
    QString text = s.text(column);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

void bindCopyText(Statement& s, int index, const CopyText& text)
{
    if (text)
        s.bind(index, *text);
    else
        s.bindNull(index);
}

// Many paths as one bound text, a JSON array that json_each() reads back: one statement for a
// batch instead of one a path. Only what JSON must escape is escaped, so each path reaches the
// engine as the same UTF-8 that binding it alone gives.
QString jsonArrayOf(const std::vector<QString>& paths)
{
    // Two brackets, then two quotes and a comma a path: "/a" and "/b" reserve 2 + 5 + 5 = 12
    // characters for the 11 of ["/a","/b"]. Escapes can exceed this, and the string then simply
    // grows.
    qsizetype size = 2;
    for (const QString& p : paths)
        size += p.size() + 3;
    QString json;
    json.reserve(size);
    json += QLatin1Char('[');
    for (const QString& p : paths) {
        // More than the opening bracket means that a path came before; even an empty one has left
        // its two quotes.
        if (json.size() > 1)
            json += QLatin1Char(',');
        json += QLatin1Char('"');
        const bool plain = std::none_of(p.begin(), p.end(),
            [](QChar c) { return c.unicode() < 0x20 || c == QLatin1Char('"') || c == QLatin1Char('\\'); });
        if (plain) {
            json += p;
        } else {
            for (const QChar c : p) {
                if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
                    json += QLatin1Char('\\');
                    json += c;
                } else if (c.unicode() < 0x20) {
                    json += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
                } else {
                    json += c;
                }
            }
        }
        json += QLatin1Char('"');
    }
    json += QLatin1Char(']');
    return json;
}

} // namespace

// The row is selected from Descriptions, so a key without a record adds none. An existing row
// wins: when a description goes from A to B to C before its copies are updated, the row still says
// A, which is what they hold. Two kinds are taken to be Comment and DescriptIonEntry, the 0 and 1
// in the statement, without looking at them.
void noteCopiesBeforeWrite(Database& db, const QString& key, const std::vector<CopyKind>& kinds)
{
    // The lookup is by the key rule, as the write finds its record; the row takes the key as
    // stored, which names the file whose copies were written. Both kinds in one statement: this
    // runs for every write of an import.
    const bool both = kinds.size() == 2;
    Statement& s = both ? db.cached(R"(INSERT INTO Copies ("Path", "Copy", "Written")
        SELECT "File Name", k.column1, nullif("Description", '') FROM Descriptions, (VALUES (0), (1)) k
        WHERE )" BW_KEY_OF("\"File Name\"") " = " BW_KEY_OF("?1") R"(
        ON CONFLICT DO NOTHING)")
                        : db.cached(R"(INSERT INTO Copies ("Path", "Copy", "Written")
        SELECT "File Name", ?2, nullif("Description", '') FROM Descriptions WHERE )" BW_KEY_OF(
                            "\"File Name\"") " = " BW_KEY_OF("?1") R"(
        ON CONFLICT DO NOTHING)");
    StatementReset reset(s);
    s.bind(1, key);
    if (!both) {
        // Only the statement for a single kind has a ?2. With no kinds, returning before the step
        // leaves the table untouched.
        if (kinds.empty())
            return;
        s.bind(2, qint64(kinds.front()));
    }
    s.step();
}

void queueMirror(Database& db, const std::vector<QString>& paths)
{
    if (paths.empty())
        return;
    // WHERE true is there for SQLite's parser, which would otherwise take the ON of ON CONFLICT
    // for a join condition. Paths given twice or queued already are passed over.
    Statement& s = db.cached(R"(INSERT INTO MirrorQueue ("Path") SELECT value FROM json_each(?1) WHERE true
        ON CONFLICT DO NOTHING)");
    StatementReset reset(s);
    s.bind(1, jsonArrayOf(paths));
    s.step();
}

// Must run while the records still carry their old keys: Path is read from the record that
// temp.Rekeyed points at by rowid.
void noteCopiesBeforeRekey(Database& db, const std::vector<CopyKind>& kinds)
{
    Statement& s = db.cached(R"(INSERT INTO Copies ("Path", "Copy", "Written")
        SELECT d."File Name", ?1, nullif(d."Description", '') FROM temp.Rekeyed r
        JOIN Descriptions d ON d.rowid = r."Record" WHERE true
        ON CONFLICT DO NOTHING)");
    for (CopyKind kind : kinds) {
        // The guard lives for one pass, because SQLite refuses to bind a statement that was
        // stepped and not reset.
        StatementReset reset(s);
        s.bind(1, qint64(kind));
        s.step();
    }
}

void queueMirrorOfRekeyed(Database& db)
{
    // A key can be the old one of one record and the new one of another; the conflict clause
    // absorbs the second.
    Statement& s = db.cached(R"(INSERT INTO MirrorQueue ("Path")
        SELECT "Old" FROM temp.Rekeyed UNION ALL SELECT "New" FROM temp.Rekeyed WHERE true
        ON CONFLICT DO NOTHING)");
    StatementReset reset(s);
    s.step();
}

std::vector<WrittenCopies> writtenCopiesOfRekeyed(Database& db)
{
    // The outer joins keep keys that have no row. Nothing in a field can therefore mean either no
    // row or a NULL "Written".
    Statement& s = db.cached(R"(SELECT k."Path", c."Written", e."Written"
        FROM (SELECT "Old" AS "Path" FROM temp.Rekeyed UNION ALL SELECT "New" FROM temp.Rekeyed) k
        LEFT JOIN Copies c ON c."Path" = k."Path" AND c."Copy" = ?1
        LEFT JOIN Copies e ON e."Path" = k."Path" AND e."Copy" = ?2)");
    StatementReset reset(s);
    s.bind(1, qint64(CopyKind::Comment)).bind(2, qint64(CopyKind::DescriptIonEntry));
    std::vector<WrittenCopies> out;
    while (s.step())
        out.push_back({s.text(0), copyTextOf(s, 1), copyTextOf(s, 2)});
    return out;
}

CopyText storedCopyText(Database& db, const QString& path)
{
    // A full path compares exactly under the key rule, so the path is its own comparison form.
    Statement& s = db.cached(R"(SELECT "Description" FROM Descriptions WHERE )" BW_KEY_OF("\"File Name\"") " = ?1");
    StatementReset reset(s);
    s.bind(1, path);
    // No record and an empty description give the same answer.
    if (!s.step())
        return std::nullopt;
    return copyTextOf(s, 0);
}

// Paths without rows are left out, and the result follows key order, not the order of `paths`.
std::vector<PathCopyRows> copyRowsOf(Database& db, const std::vector<QString>& paths)
{
    std::vector<PathCopyRows> out;
    if (paths.empty())
        return out;
    // Most often there is none at all (an import of new keys), which costs one look.
    Statement& any = db.cached(R"(SELECT EXISTS (SELECT 1 FROM Copies WHERE "Copy" IN (0, 1)))");
    {
        StatementReset reset(any);
        if (!any.step() || any.int64(0) == 0)
            return out;
    }
    // Copies is small (a row only while a change waits), so it is probed by each path.
    Statement& s = db.cached(R"(SELECT "Path", "Copy", "Written", "Found" FROM Copies
        WHERE "Path" IN (SELECT value FROM json_each(?1)) AND "Copy" IN (0, 1) ORDER BY "Path")");
    StatementReset reset(s);
    s.bind(1, jsonArrayOf(paths));
    while (s.step()) {
        QString path = s.text(0);
        // The sorting puts a path's rows next to each other, so looking at the last entry is
        // enough: (/a, 0), (/a, 1), (/b, 1) make two entries.
        if (out.empty() || out.back().path != path)
            out.push_back({std::move(path), {}});
        // The query admits only kinds 0 and 1, so what is not the comment is the descript.ion
        // line.
        CopyRows& rows = out.back().rows;
        const CopyRow row{copyTextOf(s, 2), copyTextOf(s, 3)};
        (CopyKind(s.int64(1)) == CopyKind::Comment ? rows.comment : rows.entry) = row;
    }
    return out;
}

// An empty result means no row; a row whose columns are NULL comes back as a CopyRow with both
// texts empty.
std::optional<CopyRow> copyRow(Database& db, const QString& path, CopyKind kind)
{
    Statement& s = db.cached(R"(SELECT "Written", "Found" FROM Copies WHERE "Path" = ?1 AND "Copy" = ?2)");
    StatementReset reset(s);
    s.bind(1, path).bind(2, qint64(kind));
    if (!s.step())
        return std::nullopt;
    return CopyRow{copyTextOf(s, 0), copyTextOf(s, 1)};
}

void recordCopyHolds(
    Database& db, const QString& path, CopyKind kind, const CopyText& text, const CopyText& stored, bool rowExists)
{
    // Two absent texts are equal too, so a copy taken away after its description was deleted also
    // loses its row.
    if (stored == text) {
        if (!rowExists)
            return;
        Statement& s = db.cached(R"(DELETE FROM Copies WHERE "Path" = ?1 AND "Copy" = ?2)");
        StatementReset reset(s);
        s.bind(1, path).bind(2, qint64(kind));
        s.step();
        return;
    }
    // The description changed again meanwhile: its own write queued the path once more.
    Statement& s = db.cached(R"(INSERT INTO Copies ("Path", "Copy", "Written") VALUES (?1, ?2, ?3)
        ON CONFLICT DO UPDATE SET "Written" = excluded."Written", "Found" = NULL)");
    StatementReset reset(s);
    s.bind(1, path).bind(2, qint64(kind));
    bindCopyText(s, 3, text);
    s.step();
}

void recordChangedElsewhere(
    Database& db, const QString& path, CopyKind kind, const CopyText& written, const QString& found)
{
    // `written` reaches the table only with a new row. On a conflict just "Found" changes.
    Statement& s = db.cached(R"(INSERT INTO Copies ("Path", "Copy", "Written", "Found") VALUES (?1, ?2, ?3, ?4)
        ON CONFLICT DO UPDATE SET "Found" = excluded."Found")");
    StatementReset reset(s);
    s.bind(1, path).bind(2, qint64(kind));
    bindCopyText(s, 3, written);
    s.bind(4, found);
    s.step();
}

void forgetCopy(Database& db, const QString& path, CopyKind kind)
{
    Statement& s = db.cached(R"(DELETE FROM Copies WHERE "Path" = ?1 AND "Copy" = ?2)");
    StatementReset reset(s);
    s.bind(1, path).bind(2, qint64(kind));
    s.step();
}

// If the copies were brought to A while the description became B, the entry stays for another
// round.
void finishQueued(Database& db, const QString& path, const CopyText& target, const CopyText& stored)
{
    if (stored == target)
        forgetQueued(db, std::vector<QString>{path});
}

void forgetQueued(Database& db, const std::vector<QString>& paths)
{
    if (paths.empty())
        return;
    Statement& s = db.cached(R"(DELETE FROM MirrorQueue WHERE "Path" IN (SELECT value FROM json_each(?1)))");
    StatementReset reset(s);
    s.bind(1, jsonArrayOf(paths));
    s.step();
}

std::vector<QString> queuedPaths(Database& db)
{
    std::vector<QString> paths;
    // Not a cached statement: it is finalized on return, so it needs no reset guard.
    Statement s(db, R"(SELECT "Path" FROM MirrorQueue ORDER BY "Path")");
    while (s.step())
        paths.push_back(s.text(0));
    return paths;
}

qint64 queuedCount(Database& db)
{
    return db.scalar(R"(SELECT count(*) FROM MirrorQueue)").toLongLong();
}

std::vector<ChangedCopy> changedCopies(Database& db)
{
    std::vector<ChangedCopy> changed;
    // The outer join keeps a copy whose description was deleted, with nothing as its stored text.
    // Unlike copyRowsOf, this does not filter by kind.
    Statement s(db, R"(SELECT c."Path", c."Copy", d."Description", c."Found" FROM Copies c
        LEFT JOIN Descriptions d ON )" BW_KEY_OF("d.\"File Name\"") R"( = c."Path"
        WHERE c."Found" IS NOT NULL ORDER BY c."Path", c."Copy")");
    while (s.step())
        changed.push_back({s.text(0), CopyKind(s.int64(1)), copyTextOf(s, 2), s.text(3)});
    return changed;
}

} // namespace bw
