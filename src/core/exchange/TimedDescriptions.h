#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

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
    // was written, the stored text (nothing when deleted) and the file's.
    struct BothChanged {
        QString key;
        QVariant stored;
        QVariant incoming;
    };
    std::vector<BothChanged> bothChanged;
};

// Merges the JSON Lines in `bytes` (from `source`, for the errors) into the open store, in one
// transaction: a record replaces the stored description of its key (or deletes it) only when it
// is newer, and what it writes keeps the record's time of change and origin. Every line is read
// before anything is written: a line that is not a record throws AppError naming its number.
TimedMergeResult mergeTimedDescriptions(QByteArrayView bytes, const QString& source);

} // namespace bw
