#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace bw {

class Database;

// The descriptions with everything the store knows of them, for an exchange between two stores
// that merges by time (JSON Lines, one object a line): the three fields, the time of change
// (UTC nanoseconds) and origin (the machine id) of the latest revision, and the deletions that
// were not undone, so that a merge carries them too.
struct TimedDescription {
    QString key;
    QVariant description; // a null value: none
    QVariant dateCreated; // as stored, 'YYYY-MM-DD HH:MM:SS'; a null value: none
    qint64 changedNs = 0;
    QString origin;
    bool deleted = false;
};

// Every description in the store's order, then every deletion not undone, newest first.
std::vector<TimedDescription> timedDescriptions(Database& db);

// The object of one line: "key", "description", "date", "changed", "origin" and, for a deletion,
// "deleted": true. Nothing, with the reason in *error, for a line that is no such object.
std::optional<TimedDescription> timedDescriptionOfJson(QByteArrayView line, QString* error);

// What a merge by time did.
struct TimedMergeResult {
    qsizetype added = 0;
    qsizetype replaced = 0; // the record was newer than the stored description
    qsizetype deleted = 0; // a newer deletion
    qsizetype unchanged = 0; // the same text and date, or a deletion of what is not stored
    qsizetype olderKept = 0; // the stored description was newer, and stays
    // Kept older records whose version the store never had: changed on both sides since the file
    // was written. How many; each is told as it is found (BothChangedFound).
    qsizetype bothChanged = 0;
    // One of them: the key, the stored text (nothing when deleted) and the file's.
    struct BothChanged {
        QString key;
        QVariant stored;
        QVariant incoming;
    };
};
using BothChangedFound = std::function<void(const TimedMergeResult::BothChanged&)>;

// The lines of a JSON Lines file open on `fd` (owned and closed by the reader), read
// `pieceBytes` at a time, so that a file of any size costs a piece and its longest line. A line
// ends at LF; a CR before it is dropped; a last line without a LF is read too.
class JsonLinesReader {
public:
    static constexpr qsizetype DefaultPieceBytes = qsizetype(1) << 20;
    JsonLinesReader(int fd, const QString& name, qsizetype pieceBytes = DefaultPieceBytes);
    ~JsonLinesReader();
    JsonLinesReader(const JsonLinesReader&) = delete;
    JsonLinesReader& operator=(const JsonLinesReader&) = delete;

    // The next line, valid until the next call; false at the end of the file. Throws AppError
    // when the file cannot be read.
    bool next(QByteArrayView& line);
    // The 1-based number of the line last given.
    qsizetype lineNumber() const { return m_number; }

private:
    int m_fd;
    QString m_name;
    qsizetype m_pieceBytes;
    QByteArray m_held;
    qsizetype m_pos = 0;
    // Where the search for the next LF goes on: the held bytes before it hold none.
    qsizetype m_searched = 0;
    qsizetype m_number = 0;
    bool m_eof = false;
};

// Merges the JSON Lines that `lines` reads (from `source`, for the errors) into the open store, in
// one transaction: a record replaces the stored description of its key (or deletes it) only when
// it is newer, and what it writes keeps the record's time of change and origin. Records are merged
// as they are read; a line that is not a record throws AppError naming its number, and the
// transaction is rolled back, so nothing of the file is imported.
// Each key changed on both sides is told to `bothChanged` as it is found rather than held, so that
// a file whose every record is one costs no more memory than any other; what was told of a merge
// that then fails was not imported either.
TimedMergeResult mergeTimedDescriptions(
    JsonLinesReader& lines, const QString& source, const BothChangedFound& bothChanged = {});

} // namespace bw
