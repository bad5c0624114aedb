#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace bw {

class CsvReader;

// A record as the import merged it: the key as stored (a known key keeps its letter case), the
// description, and the date as it was stored ('YYYY-MM-DD HH:MM:SS').
struct ImportedDescription {
    QString key;
    QString description;
    QString storedDate;
    bool added = false; // a new key, not a change of a stored one
};

// Receives the records that the import has committed to the store, in file order.
using ImportedBatch = std::function<void(const std::vector<ImportedDescription>&)>;
// Receives how many records of a batch just committed added a description, and how many changed one.
using ImportedCounts = std::function<void(qsizetype added, qsizetype changed)>;

// How far an import has come: which of its two readings of the file, the records read in it, and
// the bytes of the file taken so far (a piece ahead of the records) of its size.
struct ImportProgress {
    enum class Pass { Dates, Merge };
    Pass pass = Pass::Dates;
    qsizetype records = 0;
    qint64 bytesRead = 0;
    qint64 fileBytes = 0;
};
// Told after every record of both readings; returns false to cancel the import. A cancel during
// the reading of the dates imports nothing; during the merge, the batches committed so far (which
// `committed` has seen) stay in the store, and the batch under way is rolled back whole.
using ImportProgressed = std::function<bool(const ImportProgress&)>;

// Merges every complete record of the reader into the open store through rsDescriptions: a new key
// adds a description, a known key (compared case-blind) gets the record's description and date
// while keeping its own letter case. Records with an empty or missing field are skipped.
//
// Every date of the file is read before anything is written, by parseDateText in the default
// locale (the user's own forms, and ISO 8601). When some do not read that way but all of them read
// in exactly one other order of day and month (parseDateTextInOrder), the active Prompter asks
// which to use, naming the first such date and its line: Yes reads the file in that order, No in
// the user's forms (up to that line, as below), Cancel imports nothing and returns.
//
// The first record that fails (a text that is not a date, a text the store refuses, any engine
// error) stops the import with an AppError naming `source` and the line. Everything merged before
// that record stays in the store, and `committed` has seen it: records are written in batches of
// one transaction each (a second's work, at most 5,000 records; without a caller to tell of them,
// 50,000), so a failure costs at most the failing record. The reader is gone through twice (rewind), and only a batch
// is held at a time.
//
// Returns the number of records skipped for an empty or missing field.
qsizetype importDescriptions(
    CsvReader& reader, const QString& source, const ImportedBatch& committed, const ImportProgressed& progressed = {});

// The largest CSV file that an import reads. The import itself reads it in pieces and holds a
// batch of records at a time, but the browser's list keeps a row for each; 256 MiB hold two
// million descriptions of a hundred characters.
inline constexpr qint64 MaxImportFileBytes = qint64(256) << 20;

// The same for the file at path. It must be a regular file of at most MaxImportFileBytes; a
// folder, a named pipe, a device, a larger file or one that cannot be read is an AppError naming it.
qsizetype importDescriptions(
    const QString& path, const ImportedBatch& committed, const ImportProgressed& progressed = {});

// The same imports for a caller that needs only the counts: no records are held, so a batch can
// be larger (up to 50,000 records or a second), which makes the import faster.
qsizetype importDescriptionsCounting(
    CsvReader& reader, const QString& source, const ImportedCounts& committed, const ImportProgressed& progressed = {});
qsizetype importDescriptionsCounting(
    const QString& path, const ImportedCounts& committed, const ImportProgressed& progressed = {});

} // namespace bw
