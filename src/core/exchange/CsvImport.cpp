#include "CsvImport.h"

#include "AppError.h"
#include "CsvReader.h"
#include "platform/FileOps.h"
#include "platform/Prompter.h"
#include "store/Database.h"
#include "store/IdentitiesAhead.h"
#include "store/Store.h"
#include "store/StoredDate.h"
#include "store/TableCursor.h"
#include "text/DateText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <deque>
#include <optional>

namespace bw {

namespace {

// A batch ends after this long. One transaction per record would cost a journal sync each, about
// a minute for 100,000 records; a batch costs a few syncs. The bound keeps the write lock well
// within the store's busy timeout, which a second copy of the program waits for it.
constexpr qint64 BatchMilliseconds = 1000;

// Records arrive in file order, not key order, so each batch touches pages all over the table and
// its index. With SQLite's default 2 MB page cache those pages spill to the file mid-transaction
// and are written again at the next batch; 16 MB holds the key index of several hundred
// thousand descriptions, which is what a batch touches at random (its new rows and revisions go
// to the tables' ends). The connection's own setting comes back when the import ends.
class LargerPageCache {
public:
    explicit LargerPageCache(Database& db)
        : m_db(db)
        , m_saved(db.scalar("PRAGMA cache_size").toLongLong())
    {
        m_db.exec("PRAGMA cache_size = -16384");
    }
    ~LargerPageCache()
    {
        try {
            m_db.exec(QByteArray("PRAGMA cache_size = ").append(QByteArray::number(m_saved)).constData());
        } catch (...) {
        }
    }
    LargerPageCache(const LargerPageCache&) = delete;
    LargerPageCache& operator=(const LargerPageCache&) = delete;

private:
    Database& m_db;
    qint64 m_saved;
};

bool mergeRecord(TableCursor& cursor, const ImportedDescription& record)
{
    return cursor.merge(record.key, record.description, record.storedDate);
}

// Turns date texts into stored dates, in the user's own forms or in one given order of day and
// month. Reading a date text costs microseconds, and most files repeat a few hundred dates (the
// dialogs store the day alone), so each distinct text is read once; the texts kept are bounded,
// and once the bound is reached further texts are read each time they come, without being kept:
// a file whose every date has its own time of day gains nothing from keeping them, and the dates
// kept first are the ones that repeat most in a file of repeated dates.
class DateReading {
public:
    explicit DateReading(std::optional<DateOrder> order = std::nullopt)
        : m_order(order)
    {
    }

    std::optional<QString> stored(const QString& text)
    {
        if (auto it = m_known.constFind(text); it != m_known.constEnd())
            return *it;
        const std::optional<DateAndTime> read = this->read(text);
        std::optional<QString> date = read ? std::optional(toStoredDate(read->date, read->time)) : std::nullopt;
        if (m_known.size() < MaxKnownDates)
            m_known.insert(text, date);
        return date;
    }

    // Whether the text reads as a date, without the stored form where it is not kept anyway.
    bool reads(const QString& text)
    {
        if (auto it = m_known.constFind(text); it != m_known.constEnd())
            return it->has_value();
        if (m_known.size() < MaxKnownDates)
            return stored(text).has_value();
        return read(text).has_value();
    }

private:
    std::optional<DateAndTime> read(const QString& text) const
    {
        return m_order ? parseDateTextInOrder(text, *m_order) : parseDateText(text);
    }

    static constexpr qsizetype MaxKnownDates = 4096;
    std::optional<DateOrder> m_order;
    QHash<QString, std::optional<QString>> m_known;
};

// The first date of the file that the user's own forms do not read, and its line.
struct FirstBadDate {
    QString text;
    int line;
};

// Chooses how the file's dates are read, from one reading of the file that keeps nothing per
// record. The user's own forms (and ISO 8601) come first. When some date does not read that way but
// every date reads in exactly one other order of day and month, the user is asked which to use,
// with that date as the example. Otherwise the dates read in the user's forms, and the first that
// does not stops the import at its line. Nothing when the user cancels (at the question, or when
// goOn says so): nothing is to be imported.
// Counts the records skipped for an empty field on the way.
std::optional<DateReading> chooseDateReading(
    CsvReader& reader, const QString& source, qsizetype& skipped, const std::function<bool()>& goOn)
{
    DateReading own;
    std::optional<FirstBadDate> firstBad;
    CsvReader::Record record;
    skipped = 0;
    while (reader.next(record)) {
        if (!goOn())
            return std::nullopt;
        if (!record.complete())
            ++skipped;
        else if (!firstBad && !own.reads(record.fields[2]))
            firstBad = FirstBadDate{record.fields[2], record.line};
    }
    if (!firstBad)
        return own;

    const QLocale locale;
    const DateOrder ownOrder = dateOrderOf(locale);
    std::optional<DateOrder> other;
    for (DateOrder order : {DateOrder::DayMonthYear, DateOrder::MonthDayYear}) {
        if (order == ownOrder)
            continue;
        DateReading reading(order);
        bool readsAll = true;
        reader.rewind();
        while (readsAll && reader.next(record)) {
            if (!goOn())
                return std::nullopt;
            readsAll = !record.complete() || reading.reads(record.fields[2]);
        }
        if (!readsAll)
            continue;
        if (other) // both orders read every date: nothing tells which is meant
            return own;
        other = order;
    }
    if (!other)
        return own;

    const QString& example = firstBad->text;
    const QString otherName = dateOrderName(*other);
    const QString ownName = dateOrderName(ownOrder);
    const std::optional<DateAndTime> read = parseDateTextInOrder(example, *other);
    const int answer = Prompter::current().msgBox(
        QStringLiteral("The dates in %1 are not all written in the form of your own regional settings, %2 (%3): "
                       "\"%4\" on line %5 cannot be read that way. Every date of the file reads as %6, which makes "
                       "\"%4\" %7.\r\rRead the dates of this file as %6?\r\r"
                       "Yes reads them as %6. No reads them as %2, and the import stops at line %5. Cancel imports "
                       "nothing.")
            .arg(source, ownName, shortDateFormat(locale), example, QString::number(firstBad->line), otherName,
                locale.toString(read->date, QLocale::LongFormat)),
        Prompter::YesNoCancel | Prompter::IconQuestion, QStringLiteral("Import Descriptions"));
    if (answer == Prompter::Cancel)
        return std::nullopt;
    // No keeps the dates as the user's own forms read them, up to the first that stops the import.
    if (answer == Prompter::Yes)
        return DateReading(*other);
    return own;
}

// The records read ahead of the merge at a time, for their files' identities.
constexpr size_t PieceRecords = 512;
// A batch also ends at this many records, so that the records held for the caller stay a few
// megabytes whatever the speed of the disk.
constexpr size_t BatchRecords = 5000;
// Without records to hold, only what a write leaves for its commit (its identity; what the mirror
// is told after it, bounded as records are) grows with a batch. Records come in file order, so every commit rewrites
// pages all over the key index: fewer, larger batches are most of an import's speed.
constexpr size_t CountedBatchRecords = 50000;

// What the caller is told of each committed batch: its records, or how many were added and changed.
struct Committed {
    ImportedBatch records;
    ImportedCounts counts;
};

qsizetype importInBatches(
    CsvReader& reader, const QString& source, const Committed& committed, const ImportProgressed& progressed)
{
    ImportProgress progress;
    progress.fileBytes = reader.totalBytes();
    auto goOn = [&] {
        if (!progressed)
            return true;
        ++progress.records;
        progress.bytesRead = reader.bytesTaken();
        return progressed(progress);
    };
    // Every date is read before anything is written: a file written under other regional settings
    // must not be merged with day and month swapped up to its first day above 12. Nothing is kept
    // from that first reading but how to read the dates; the records are read again as they are
    // merged, so that the file is never held as records at once.
    qsizetype skipped = 0;
    std::optional<DateReading> dates = chooseDateReading(reader, source, skipped, goOn);
    if (!dates)
        return skipped;

    Database& db = *dbDescriptions;
    TableCursor& cursor = *rsDescriptions;
    LargerPageCache cache(db);
    const bool holdRecords = bool(committed.records);
    const size_t batchRecords = holdRecords ? BatchRecords : CountedBatchRecords;
    std::vector<ImportedDescription> batch;
    size_t inBatch = 0;
    qsizetype added = 0;
    std::optional<Transaction> transaction;
    QElapsedTimer clock;
    auto dropBatch = [&] {
        batch.clear();
        inBatch = 0;
        added = 0;
    };

    // Commits what the batch holds and tells the caller; any failure here loses only that batch,
    // which the caller has not been told of.
    auto commitBatch = [&] {
        if (!transaction)
            return;
        transaction->commit();
        transaction.reset();
        if (inBatch > 0) {
            if (holdRecords)
                committed.records(batch);
            else if (committed.counts)
                committed.counts(added, qsizetype(inBatch) - added);
        }
        dropBatch();
    };

    reader.rewind();
    progress.pass = ImportProgress::Pass::Merge;
    progress.records = 0;
    // The records are read a piece ahead of the merge, so that the identities of their files are
    // looked at on other threads meanwhile (IdentitiesAhead); only two pieces are held.
    IdentitiesAhead identities;
    std::deque<CsvReader::Record> ahead;
    bool more = true;
    auto readAhead = [&] {
        std::vector<QString> keys;
        keys.reserve(PieceRecords);
        while (more && keys.size() < PieceRecords) {
            CsvReader::Record next;
            more = reader.next(next);
            if (!more)
                break;
            if (next.complete())
                keys.push_back(next.fields[0]);
            ahead.push_back(std::move(next));
        }
        identities.give(keys);
    };
    CsvReader::Record record;
    for (;;) {
        if (ahead.size() <= PieceRecords && more)
            readAhead();
        if (ahead.empty())
            break;
        record = std::move(ahead.front());
        ahead.pop_front();
        if (!goOn()) {
            // The batch under way goes whole: the caller has not been told of it.
            transaction.reset();
            dropBatch();
            return skipped;
        }
        if (!record.complete())
            continue;
        auto where = [&] { return QStringLiteral("line %1 of %2").arg(record.line).arg(source); };
        try {
            std::optional<QString> stored = dates->stored(record.fields[2]);
            if (!stored)
                throw AppError(ErrorNumber::TypeMismatch,
                    QStringLiteral("\"%1\" in %2 is not a date.").arg(record.fields[2], where()));
            if (!transaction) {
                transaction.emplace(db);
                clock.start();
            }
            ImportedDescription merged{std::move(record.fields[0]), std::move(record.fields[1]), std::move(*stored)};
            try {
                merged.added = mergeRecord(cursor, merged);
            } catch (const AppError& e) {
                throw AppError(e.number, QStringLiteral("%1 (%2)").arg(e.text, where()));
            }
            ++inBatch;
            added += merged.added;
            if (holdRecords) {
                // A known key keeps its own letter case, in the store and in the list.
                merged.key = cursor.text(QString::fromLatin1(TableCursor::FileName));
                batch.push_back(std::move(merged));
            }
            // What the writes leave to be told after the commit (the mirror's work) counts as
            // records held.
            if (inBatch >= batchRecords || db.actionsAfterCommit() >= BatchRecords
                || clock.elapsed() >= BatchMilliseconds)
                commitBatch();
        } catch (...) {
            // The failing record's own savepoint is already rolled back: commit what came before it.
            // An engine error that ended the whole transaction (a full disk, an I/O error) has
            // taken the open batch with it; the caller was never told of that batch, so the list
            // and the store still agree.
            if (transaction && db.inTransaction())
                commitBatch();
            throw;
        }
    }
    commitBatch();
    return skipped;
}

CsvReader readerOfFile(const QString& path)
{
    return CsvReader::ofFile(
        openRegularFileOrThrow(QFile::encodeName(path), MaxImportFileBytes, QStringLiteral("Cannot import")), path);
}

} // namespace

qsizetype importDescriptions(
    CsvReader& reader, const QString& source, const ImportedBatch& committed, const ImportProgressed& progressed)
{
    return importInBatches(reader, source, {committed, {}}, progressed);
}

qsizetype importDescriptionsCounting(
    CsvReader& reader, const QString& source, const ImportedCounts& committed, const ImportProgressed& progressed)
{
    return importInBatches(reader, source, {{}, committed}, progressed);
}

qsizetype importDescriptionsCounting(
    const QString& path, const ImportedCounts& committed, const ImportProgressed& progressed)
{
    CsvReader reader = readerOfFile(path);
    return importDescriptionsCounting(reader, path, committed, progressed);
}

qsizetype importDescriptions(const QString& path, const ImportedBatch& committed, const ImportProgressed& progressed)
{
    CsvReader reader = readerOfFile(path);
    return importDescriptions(reader, path, committed, progressed);
}

} // namespace bw
