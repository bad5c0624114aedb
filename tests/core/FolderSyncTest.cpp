#include "sync/FolderSync.h"
#include "comments/ChangedElsewhere.h"
#include "platform/WallClock.h"
#include "settings/Settings.h"
#include "store/Copies.h"
#include "store/Database.h"
#include "store/MachineId.h"
#include "store/Store.h"
#include "store/TableCursor.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <random>
#include <set>

using namespace bw;
using namespace bw::test;

namespace {

class SetClock final : public WallClock {
public:
    SetClock() { install(this); }
    ~SetClock() override { reset(); }
    SetClock(const SetClock&) = delete;
    SetClock& operator=(const SetClock&) = delete;
    std::int64_t utcNanoseconds() override { return now; }
    std::int64_t now = 1'700'000'000LL * 1'000'000'000;
};

void store(const QString& key, const QString& text)
{
    TableCursor& rs = *rsDescriptions;
    rs.seek(key);
    if (rs.noMatch()) {
        rs.addNew();
        rs.setField("File Name", key);
        rs.setField("Date Created", "2024-03-01 00:00:00");
    } else {
        rs.edit();
    }
    rs.setField("Description", text);
    rs.update();
}

void rekey(const QString& from, const QString& to)
{
    TableCursor& rs = *rsDescriptions;
    rs.seek(from);
    ASSERT_FALSE(rs.noMatch()) << from.toStdString();
    rs.edit();
    rs.setField("File Name", to);
    rs.update();
}

void deleteKey(const QString& key)
{
    TableCursor& rs = *rsDescriptions;
    rs.seek(key);
    ASSERT_FALSE(rs.noMatch()) << key.toStdString();
    rs.deleteRecord();
}

QByteArray dumpOf(const QString& storePath)
{
    QByteArray out;
    for (const Row& r : readRows(storePath))
        out += r.key.toUtf8() + '\t' + r.description.toString().toUtf8() + (r.description.isNull() ? "<null>" : "")
            + '\t' + r.date.toString().toUtf8() + '\n';
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Several machines, each with its own copy of one store and its own copy of the sync folder, which
// the test carries between them as a file-sync engine would.
class FolderSync : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        setMirrorCommentsEnabled(false);
    }
    void TearDown() override
    {
        QFile::remove(settingsPath());
        StoreFixture::TearDown();
    }

    QString key(const QString& name) const { return folder() + QLatin1String("/files/") + name; }
    QString machineFolder(int m) const { return folder() + QStringLiteral("/machine%1").arg(m); }
    QString syncFolderOf(int m) const { return machineFolder(m) + QLatin1String("/sync"); }
    QString storeOf(int m) const { return composeDatabasePath(machineFolder(m)); }

    // Copies of the store as it is now, one a machine, each of which makes its own machine id.
    void startMachines(int count)
    {
        CloseStore();
        for (int m = 0; m < count; ++m) {
            ASSERT_TRUE(QDir().mkpath(syncFolderOf(m)));
            ASSERT_TRUE(QFile::copy(DatabasePath, storeOf(m)));
        }
        m_machines = count;
        use(0);
    }
    void use(int m)
    {
        CloseStore();
        DatabasePath = storeOf(m);
        OpenStore();
    }
    SyncReport sync(int m)
    {
        use(m);
        return syncWithFolder(*dbDescriptions, syncFolderOf(m));
    }
    QString logName(int m) const { return QFileInfo(syncLogPath(syncFolderOf(m), machineIdOf(storeOf(m)))).fileName(); }
    // Carries the first `bytes` of machine from's log (all of it: -1) to machine to's folder.
    void carry(int from, int to, qsizetype bytes = -1)
    {
        QByteArray log = fileBytes(syncFolderOf(from) + '/' + logName(from));
        if (bytes >= 0)
            log.truncate(bytes);
        writeFile(syncFolderOf(to) + '/' + logName(from), log);
    }
    std::set<QString> conflictsOf(int m)
    {
        use(m);
        std::set<QString> keys;
        for (const ChangedCopy& c : changedCopies(*dbDescriptions))
            if (c.kind == CopyKind::OtherMachine)
                keys.insert(c.path);
        return keys;
    }
    QVariant textOf(int m, const QString& k)
    {
        use(m);
        Statement s(*dbDescriptions, R"(SELECT "Description" FROM Descriptions WHERE "File Name" = ?1)");
        s.bind(1, k);
        return s.step() ? s.value(0) : QVariant(QStringLiteral("<none>"));
    }

    SetClock m_clock;
    int m_machines = 0;
};

} // namespace

// Three machines from one start each make a random mix of adds, changes, re-keys and deletes, two
// of them with clocks that agree to the nanosecond (ties) and one an hour behind. Their logs then
// travel in random order, some cut off mid-line, some twice. Once every log has reached every
// machine, the three stores hold exactly the same, and every key changed on two machines is a
// conflict on all three.
TEST_F(FolderSync, ThreeMachinesEndAlikeWhateverTheOrderTheLogsCameIn)
{
    for (int i = 0; i < 60; ++i)
        store(key(QStringLiteral("base-%1").arg(i)), QStringLiteral("base text %1").arg(i));
    ASSERT_NO_FATAL_FAILURE(startMachines(3));
    for (int m = 0; m < 3; ++m)
        sync(m);

    const qint64 skew[] = {0, 0, -3'600LL * 1'000'000'000};
    const qint64 start = m_clock.now + 1'000'000'000;
    std::mt19937 random(26);
    std::map<QString, std::set<int>> touchedBy;
    for (int m = 0; m < 3; ++m) {
        use(m);
        std::vector<QString> present;
        for (const Row& r : readRows(storeOf(m)))
            present.push_back(r.key);
        std::set<QString> free;
        for (int i = 0; i < 40; ++i)
            free.insert(key(QStringLiteral("new-%1").arg(i)));
        for (const QString& k : present)
            free.erase(k);
        for (int op = 0; op < 300; ++op) {
            m_clock.now = start + op * 1000 + skew[m];
            const int kind = int(random() % 100);
            const auto pick = [&](auto& from) {
                auto it = from.begin();
                std::advance(it, random() % from.size());
                return it;
            };
            const QString text = QStringLiteral("machine %1 op %2").arg(m).arg(op);
            if ((kind < 25 || present.empty()) && !free.empty()) {
                const auto it = pick(free);
                const QString k = *it;
                free.erase(it);
                store(k, text);
                present.push_back(k);
                touchedBy[k].insert(m);
            } else if (present.empty()) {
                continue;
            } else if (kind < 60) {
                const QString k = *pick(present);
                store(k, text);
                touchedBy[k].insert(m);
            } else if (kind < 75 && !free.empty()) {
                const auto from = pick(present);
                const auto to = pick(free);
                const QString oldKey = *from, newKey = *to;
                free.erase(to);
                ASSERT_NO_FATAL_FAILURE(rekey(oldKey, newKey));
                *from = newKey;
                free.insert(oldKey);
                touchedBy[oldKey].insert(m);
                touchedBy[newKey].insert(m);
            } else {
                const auto it = pick(present);
                const QString k = *it;
                ASSERT_NO_FATAL_FAILURE(deleteKey(k));
                present.erase(it);
                free.insert(k);
                touchedBy[k].insert(m);
            }
        }
        EXPECT_GT(sync(m).sent, 0);
    }

    for (int delivery = 0; delivery < 40; ++delivery) {
        const int from = int(random() % 3);
        const int to = (from + 1 + int(random() % 2)) % 3;
        const qsizetype size = fileBytes(syncFolderOf(from) + '/' + logName(from)).size();
        const int how = int(random() % 3);
        carry(from, to, how == 0 ? qsizetype(random() % size) : -1);
        if (how == 2)
            carry(from, to);
        sync(to);
    }
    for (int to = 0; to < 3; ++to) {
        for (int from = 0; from < 3; ++from)
            if (from != to)
                carry(from, to);
        const SyncReport r = sync(to);
        EXPECT_EQ(r.unreadable, 0);
        EXPECT_EQ(r.sent, 0) << "a merge is never sent again";
    }

    const QByteArray dump = dumpOf(storeOf(0));
    EXPECT_FALSE(dump.isEmpty());
    EXPECT_EQ(dumpOf(storeOf(1)), dump);
    EXPECT_EQ(dumpOf(storeOf(2)), dump);

    std::set<QString> changedOnTwo;
    for (const auto& [k, machines] : touchedBy)
        if (machines.size() >= 2)
            changedOnTwo.insert(k);
    EXPECT_FALSE(changedOnTwo.empty());
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ(conflictsOf(m), changedOnTwo) << "machine " << m;
}

