#include "StoreFixture.h"
#include "FixtureTree.h"

#include "platform/ProgramEnd.h"
#include "store/Store.h"

#include <QFile>

#include <sqlite3.h>

namespace bw::test {

void PrintTo(const Row& row, std::ostream* os)
{
    *os << '{' << row.key.toStdString() << " | " << row.description.toString().toStdString()
        << (row.description.isNull() ? "<null>" : "") << " | " << row.date.toString().toStdString() << '}';
}

namespace {
struct Connection {
    sqlite3* db = nullptr;
    explicit Connection(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path.toStdString() << ": " << sqlite3_errmsg(db);
        sqlite3_busy_timeout(db, 5000);
    }
    ~Connection() { sqlite3_close(db); }
};

QVariant columnValue(sqlite3_stmt* s, int c)
{
    if (sqlite3_column_type(s, c) == SQLITE_NULL)
        return QVariant();
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c));
}
} // namespace

std::vector<Row> readRows(const QString& storePath)
{
    Connection c(storePath);
    sqlite3_stmt* s = nullptr;
    std::vector<Row> rows;
    if (sqlite3_prepare_v2(c.db,
            R"(SELECT "File Name", "Description", "Date Created" FROM Descriptions ORDER BY "File Name" COLLATE BINARY)",
            -1, &s, nullptr)
        != SQLITE_OK) {
        ADD_FAILURE() << "cannot read " << storePath.toStdString() << ": " << sqlite3_errmsg(c.db);
        return rows;
    }
    while (sqlite3_step(s) == SQLITE_ROW)
        rows.push_back({columnValue(s, 0).toString(), columnValue(s, 1), columnValue(s, 2)});
    sqlite3_finalize(s);
    return rows;
}

void insertRow(const QString& storePath, const Row& row)
{
    Connection c(storePath);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(c.db, R"(INSERT INTO Descriptions VALUES (?1, ?2, ?3))", -1, &s, nullptr);
    auto bind = [&](int i, const QVariant& v) {
        if (v.isNull())
            sqlite3_bind_null(s, i);
        else
            sqlite3_bind_text(s, i, v.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
    };
    bind(1, row.key);
    bind(2, row.description);
    bind(3, row.date);
    if (sqlite3_step(s) != SQLITE_DONE)
        ADD_FAILURE() << "cannot insert " << row.key.toStdString() << ": " << sqlite3_errmsg(c.db);
    sqlite3_finalize(s);
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void StoreFixture::SetUp()
{
    m_dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_dir->isValid());
    qputenv("BLURBWISE_HOME", QFile::encodeName(m_dir->path()));
    ProgramEnd::install(&m_end);
    DatabasePath = composeDatabasePath(m_dir->path());
    CreateStore();
    OpenStore();
}

void StoreFixture::TearDown()
{
    CloseStore();
    ProgramEnd::reset();
    // Tests put files of names that are not UTF-8 here too.
    emptyFolderByBytes(QFile::encodeName(m_dir->path()));
}

std::vector<Row> StoreFixture::rows() const
{
    return readRows(DatabasePath);
}

void StoreFixture::insert(const Row& row) const
{
    insertRow(DatabasePath, row);
}

} // namespace bw::test
