#include "CsvImport.h"

#include "AppError.h"
#include "CsvReader.h"
#include "platform/FileOps.h"
#include "store/Database.h"
#include "store/Store.h"
#include "store/StoredDate.h"
#include "store/TableCursor.h"
#include "text/DateText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <optional>

namespace bw {

namespace {

// A batch ends after this long. One transaction per record would cost a journal sync each, about
// a minute for 100,000 records; a batch costs a few syncs. The bound keeps the write lock well
// within the store's busy timeout, which a second copy of the program waits for it.
constexpr qint64 BatchMilliseconds = 1000;

// Records arrive in file order, not key order, so each batch touches pages all over the table and
// its index. With SQLite's default 2 MB page cache those pages spill to the file mid-transaction
// and are written again at the next batch; 32 MB holds a 100,000-record store. The connection's
// own setting comes back when the import ends.
class LargerPageCache {
public:
    explicit LargerPageCache(Database& db)
        : m_db(db)
        , m_saved(db.scalar("PRAGMA cache_size").toLongLong())
    {
        m_db.exec("PRAGMA cache_size = -32768");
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

} // namespace

void importDescriptions(CsvReader& reader, const QString& source, const ImportedBatch& committed)
{
    Database& db = *dbDescriptions;
    TableCursor& cursor = *rsDescriptions;
    LargerPageCache cache(db);
    std::vector<ImportedDescription> batch;
    std::optional<Transaction> transaction;
    QElapsedTimer clock;

    // Commits what the batch holds and tells the caller; any failure here loses only that batch,
    // which the caller has not been told of.
    auto commitBatch = [&] {
        if (!transaction)
            return;
        transaction->commit();
        transaction.reset();
        if (committed && !batch.empty())
            committed(batch);
        batch.clear();
    };

    // Reading a date text costs microseconds, and most files repeat a few hundred dates (the
    // dialogs store the day alone), so each distinct text is read once.
    QHash<QString, std::optional<QString>> dates;
    auto dateOf = [&](const QString& text) {
        auto it = dates.constFind(text);
        if (it == dates.constEnd()) {
            const std::optional<DateAndTime> read = parseDateText(text);
            it = dates.insert(text, read ? std::optional(toStoredDate(read->date, read->time)) : std::nullopt);
        }
        return *it;
    };

    CsvReader::Record record;
    while (reader.next(record)) {
        if (!record.complete())
            continue;
        auto where = [&] { return QStringLiteral("line %1 of %2").arg(reader.lineAt(record.offset)).arg(source); };
        try {
            const std::optional<QString> date = dateOf(record.fields[2]);
            if (!date)
                throw AppError(ErrorNumber::TypeMismatch,
                    QStringLiteral("\"%1\" in %2 is not a date.").arg(record.fields[2], where()));
            if (!transaction) {
                transaction.emplace(db);
                clock.start();
            }
            ImportedDescription merged{std::move(record.fields[0]), std::move(record.fields[1]), *date};
            try {
                merged.added = mergeRecord(cursor, merged);
            } catch (const AppError& e) {
                throw AppError(e.number, QStringLiteral("%1 (%2)").arg(e.text, where()));
            }
            // A known key keeps its own letter case, in the store and in the list.
            merged.key = cursor.text(QString::fromLatin1(TableCursor::FileName));
            batch.push_back(std::move(merged));
            if (clock.elapsed() >= BatchMilliseconds)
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
}

void importDescriptions(const QString& path, const ImportedBatch& committed)
{
    const QByteArray bytes
        = readRegularFileOrThrow(QFile::encodeName(path), MaxImportFileBytes, QStringLiteral("Cannot import"));
    CsvReader reader{QByteArrayView(bytes)};
    importDescriptions(reader, path, committed);
}

} // namespace bw
