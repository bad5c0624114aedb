#include "DescriptionLookup.h"

#include "AppError.h"
#include "flows/Describe.h"
#include "platform/MountSource.h"
#include "platform/MountTable.h"
#include "store/Database.h"
#include "store/PatternMatcher.h"
#include "store/PatternQuery.h"
#include "store/Store.h"
#include "store/TableCursor.h"
#include "text/Utf8.h"

#include <QFile>

#include <sqlite3.h>
#include <sys/stat.h>

namespace bw {

namespace {

// One read transaction over a batch: the batch sees one state of the store, and takes the shared
// lock once instead of once a lookup.
class ReadTransaction {
public:
    explicit ReadTransaction(Database& db)
        : m_db(db)
    {
        m_db.exec("BEGIN");
    }
    ~ReadTransaction()
    {
        try {
            m_db.exec("COMMIT");
        } catch (...) {
            // Nothing was written; the lock goes with the failed end.
        }
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    Database& m_db;
};

PatternMatcher compiled(const QString& pattern)
{
    PatternMatcher matcher;
    QString error;
    if (!matcher.compile(pattern.toUtf8(), &error))
        throw AppError(SQLITE_ERROR, QStringLiteral("The search \"%1\" cannot be used: %2").arg(pattern, error));
    return matcher;
}

// A hash of the text's case-blind form (see CaseKey): keys that the store takes for the same key
// fold alike, so they share it.
quint64 foldedHash(QStringView text)
{
    quint64 h = 1469598103934665603ULL;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        h ^= utf8::fold(c);
        h *= 1099511628211ULL;
    }
    return h;
}

} // namespace

QString literalPattern(const QString& term)
{
    QString pattern;
    pattern.reserve(term.size() + 8);
    for (const QChar c : term) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('#') || c == QLatin1Char('[')) {
            pattern += QLatin1Char('[');
            pattern += c;
            pattern += QLatin1Char(']');
        } else {
            pattern += c;
        }
    }
    return pattern;
}

DescriptionLookup::DescriptionLookup(QString storePath)
    : m_storePath(std::move(storePath))
{
}

DescriptionLookup::~DescriptionLookup() = default;

bool DescriptionLookup::ready()
{
    struct stat st;
    if (::stat(QFile::encodeName(m_storePath).constData(), &st) != 0) {
        m_rs.reset();
        m_db.reset();
        m_entries.clear();
        m_firstOfHash.clear();
        m_dataVersion = -1;
        return false;
    }
    if (m_db && st.st_dev == m_device && st.st_ino == m_inode)
        return true;
    m_rs.reset();
    m_db.reset();
    m_dataVersion = -1;
    auto db = openStoreToRead(m_storePath);
    // A batch of lookups reads pages all over the index; the pages stay mapped and cached between
    // calls (SQLite drops them when another process changes the file), instead of being read again.
    db->exec("PRAGMA mmap_size = 268435456");
    db->exec("PRAGMA cache_size = -65536");
    m_rs = std::make_unique<TableCursor>(*db);
    m_db = std::move(db);
    m_device = st.st_dev;
    m_inode = st.st_ino;
    return true;
}

void DescriptionLookup::refresh()
{
    Statement& version = m_db->cached("PRAGMA data_version");
    qint64 now = 0;
    {
        StatementReset reset(version);
        version.step();
        now = version.int64(0);
    }
    if (now == m_dataVersion)
        return;
    m_entries.clear();
    m_firstOfHash.clear();
    m_dataVersion = -1;
    Statement all(*m_db, R"(SELECT "File Name", "Description" FROM Descriptions)");
    while (all.step()) {
        Entry entry{all.text(0), all.text(1), -1};
        const int index = int(m_entries.size());
        auto slot = m_firstOfHash.find(foldedHash(entry.key));
        if (slot == m_firstOfHash.end()) {
            m_firstOfHash.insert(foldedHash(entry.key), index);
        } else {
            entry.next = *slot;
            *slot = index;
        }
        m_entries.push_back(std::move(entry));
    }
    m_dataVersion = now;
}

const QString* DescriptionLookup::find(const QString& key)
{
    const auto slot = m_firstOfHash.constFind(foldedHash(key));
    if (slot == m_firstOfHash.cend())
        return nullptr;
    for (int i = *slot; i >= 0; i = m_entries[size_t(i)].next) {
        if (m_entries[size_t(i)].key == key)
            return &m_entries[size_t(i)].description;
    }
    // Stored in another letter case (or a stranger whose hash is the same): whether that is the
    // same key is the store's rule, so the engine decides.
    m_rs->seek(key);
    if (m_rs->noMatch())
        return nullptr;
    m_sought = m_rs->field(QLatin1String(TableCursor::Description)).toString();
    return &m_sought;
}

const std::vector<MovedVolume>& DescriptionLookup::pendingMoves()
{
    std::shared_ptr<const MountTable> mounts = MountSource::current().table();
    if (mounts != m_movesMounts || m_movesVersion != m_dataVersion) {
        m_moves.clear();
        if (mounts)
            m_moves = pendingMovedVolumes(*m_db, *mounts, QStringLiteral("no writer has opened the store since"));
        m_movesMounts = std::move(mounts);
        m_movesVersion = m_dataVersion;
    }
    return m_moves;
}

QStringList DescriptionLookup::describe(const QStringList& paths)
{
    QStringList found;
    found.reserve(paths.size());
    if (!ready()) {
        for (qsizetype i = 0; i < paths.size(); ++i)
            found.append(QString());
        return found;
    }
    ReadTransaction transaction(*m_db);
    refresh();
    const std::vector<MovedVolume>* moves = nullptr; // asked for at the first path without its own record
    for (const QString& path : paths) {
        const QString* text = path.isEmpty() ? nullptr : find(path);
        if (!text && !path.isEmpty()) {
            if (!moves)
                moves = &pendingMoves();
            // Most stores have no drive that moved: no path need be encoded to learn so.
            for (const QString& key : moves->empty() ? std::vector<QString>() : formerKeysOf(*moves, path)) {
                if ((text = find(key)))
                    break;
            }
        }
        if (!text && !path.isEmpty())
            text = find(describedName(path));
        found.append(text ? *text : QString());
    }
    return found;
}

std::vector<FoundDescription> DescriptionLookup::search(const QString& words, int limit)
{
    std::vector<FoundDescription> found;
    if (limit <= 0 || !ready())
        return found;
    ReadTransaction transaction(*m_db);
    PatternQuery query(*m_db, QLatin1Char('*') + words + QLatin1Char('*'));
    while (int(found.size()) < limit && query.next())
        found.push_back({QString::fromUtf8(query.fileName()), QString::fromUtf8(query.description())});
    return found;
}

std::vector<FoundDescription> DescriptionLookup::searchTerms(const QStringList& terms, int limit)
{
    std::vector<FoundDescription> found;
    QStringList patterns;
    for (const QString& term : terms) {
        if (!term.isEmpty())
            patterns.append(QLatin1Char('*') + literalPattern(term) + QLatin1Char('*'));
    }
    if (patterns.isEmpty() || limit <= 0 || !ready())
        return found;
    std::vector<PatternMatcher> matchers;
    for (const QString& pattern : patterns)
        matchers.push_back(compiled(pattern));
    ReadTransaction transaction(*m_db);
    // The engine narrows the rows by the first term, on the whole key; the name and the other
    // terms are checked here.
    Statement query(*m_db, R"(SELECT "File Name", "Description" FROM Descriptions
        WHERE "File Name" LIKE '/%' AND (matches(?1, "Description") OR matches(?1, "File Name"))
        ORDER BY "File Name")");
    query.bind(1, patterns.front());
    while (int(found.size()) < limit && query.step()) {
        const QByteArrayView key = query.utf8(0);
        const QByteArrayView text = query.utf8(1);
        const QByteArray name = describedName(QString::fromUtf8(key)).toUtf8();
        bool all = true;
        for (const PatternMatcher& matcher : matchers) {
            if (!matcher.matches(text) && !matcher.matches(name)) {
                all = false;
                break;
            }
        }
        if (all)
            found.push_back({QString::fromUtf8(key), QString::fromUtf8(text)});
    }
    return found;
}

} // namespace bw
