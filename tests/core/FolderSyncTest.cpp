/*
 * Plays several machines in one process and checks that exchanging logs brings their stores to the
 * same contents and the same conflicts. One store is open at a time: opening a machine points the
 * global database path at its copy, and the free write helpers then act on whatever is open. A
 * change travels in a fixed order: write it on the sender, sync the sender so its log holds the
 * change, carry the log file to the receiver's folder, then sync the receiver. One test drives
 * random operations and deliveries, one covers rows without history, and the last runs a table of
 * small scenarios on fresh copies.
 */
#include "sync/FolderSync.h"
#include "comments/ChangedElsewhere.h"
#include "platform/WallClock.h"
#include "settings/Settings.h"
#include "store/Copies.h"
#include "store/Database.h"
#include "store/MachineId.h"
#include "store/Store.h"
#include "store/TableCursor.h"
#include "support/CursorWrites.h"
#include "support/FixedMounts.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <random>
#include <set>

using namespace bw;
using namespace bw::test;

namespace {

// Takes no machine: the write lands in the store that is open, so a call to use(), sync() or
// another helper that opens a machine has to come first.
void store(const QString& key, const QString& text)
{
    storeThroughCursor(key, text);
}

void rekey(const QString& from, const QString& to)
{
    rekeyThroughCursor(from, to);
}

void deleteKey(const QString& key)
{
    deleteThroughCursor(key);
}

// Gives one line per row, in the order readRows returns them, so two stores compare equal only if
// keys, texts, dates and row order all agree. A null description gets a "<null>" mark, because as
// plain text it would look the same as an empty one.
QByteArray dumpOf(const QString& storePath)
{
    QByteArray out;
    for (const Row& r : readRows(storePath))
        out += r.key.toUtf8() + '\t' + r.description.toString().toUtf8() + (r.description.isNull() ? "<null>" : "")
            + '\t' + r.date.toString().toUtf8() + '\n';
    return out;
}

// Replaces the whole file, so a shorter delivery leaves no tail of a longer one behind. A failed
// open ends this helper alone; the caller goes on with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Several machines, each with its own copy of one store and its own copy of the sync folder, which
// the test carries between them as a file-sync engine would.
class FolderSync : public StoreFixture {
public:
    // The base fixture runs first because m_origin and m_prefix are read from the path and folder
    // it has set up.
    void SetUp() override
    {
        StoreFixture::SetUp();
        setMirrorCommentsEnabled(false);
        m_origin = DatabasePath;
        m_prefix = folder();
    }
    void TearDown() override
    {
        QFile::remove(settingsPath());
        StoreFixture::TearDown();
    }

    QString top() const { return folder(); }
    // Built on folder() and not on m_prefix, so a name gives the same key on every machine and in
    // every case, which lets changes made on different machines meet.
    QString key(const QString& name) const { return folder() + QLatin1String("/files/") + name; }
    QString machineFolder(int m) const { return m_prefix + QStringLiteral("/machine%1").arg(m); }
    QString syncFolderOf(int m) const { return machineFolder(m) + QLatin1String("/sync"); }
    QString storeOf(int m) const { return composeDatabasePath(machineFolder(m)); }

    // Copies of the first store as it is now, one a machine, each of which makes its own machine id,
    // in a folder of their own below `under`.
    void startMachines(int count, const QString& under = {})
    {
        // The store is closed before its file is copied, so that the copies are not taken from a
        // database in use. The path goes back to the origin because use() may have left it at a
        // machine's copy.
        CloseStore();
        DatabasePath = m_origin;
        // QFile::copy does not overwrite, so a second start within one test needs another `under`;
        // otherwise the copy fails on the stores already there.
        m_prefix = under.isEmpty() ? folder() : folder() + '/' + under;
        for (int m = 0; m < count; ++m) {
            ASSERT_TRUE(QDir().mkpath(syncFolderOf(m)));
            ASSERT_TRUE(QFile::copy(DatabasePath, storeOf(m)));
        }
        m_machines = count;
        // Machine 0 is left open, so writes straight after the start go to its copy and no longer
        // to the origin.
        use(0);
    }
    // Closing has to come before the path changes and opening after it. Most helpers below call
    // this, so they also switch which store later writes reach.
    void use(int m)
    {
        CloseStore();
        DatabasePath = storeOf(m);
        OpenStore();
    }
    // Leaves machine m's store open; some cases write straight after a sync and count on that.
    SyncReport sync(int m)
    {
        use(m);
        return syncWithFolder(*dbDescriptions, syncFolderOf(m));
    }
    bool compact(int m)
    {
        use(m);
        return compactSyncLog(*dbDescriptions, syncFolderOf(m));
    }
    // The name comes from the machine id in m's own store, so the log keeps the same name in
    // whichever folder it is carried to. This call does not change which store is open.
    QString logName(int m) const { return QFileInfo(syncLogPath(syncFolderOf(m), machineIdOf(storeOf(m)))).fileName(); }
    // Carries the first `bytes` of machine from's log (all of it: -1) to machine to's folder.
    void carry(int from, int to, qsizetype bytes = -1)
    {
        // Reads the sender's log as it is in the sender's folder now, so changes not yet synced
        // there are not carried. The receiver's copy is overwritten even when the new one is
        // shorter, which is how a late or partial delivery is played.
        QByteArray log = fileBytes(syncFolderOf(from) + '/' + logName(from));
        if (bytes >= 0)
            log.truncate(bytes);
        writeFile(syncFolderOf(to) + '/' + logName(from), log);
    }
    // Keeps just the copies of kind OtherMachine, so changed copies of other kinds do not count as
    // sync conflicts. Being a set, it can be compared with the expected keys whatever their order.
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

    // Goes back to the store the machines are copied from, so that what is written next is in the
    // copies of the next start.
    void useOrigin()
    {
        CloseStore();
        DatabasePath = m_origin;
        OpenStore();
    }

    // Counts in nanoseconds; tests set `now` directly to give machines equal, later or earlier
    // times.
    SetClock m_clock;
    int m_machines = 0;
    QString m_origin;
    // The folder that holds the machine folders: folder() itself, or a subfolder of it when
    // startMachines is given one.
    QString m_prefix;
};

} // namespace

// Three machines from one start each make a random mix of adds, changes, re-keys and deletes, two
// of them with clocks that agree to the nanosecond (ties) and one an hour behind. Their logs then
// travel in random order, some cut off mid-line, some twice. Once every log has reached every
// machine, the three stores hold exactly the same, and every key changed on two machines is a
// conflict on all three. Machines compact their logs in between, some before the others' logs have
// reached them (so that a reader may have read only part of what a compaction took in).
TEST_F(FolderSync, ThreeMachinesEndAlikeWhateverTheOrderTheLogsCameIn)
{
    for (int i = 0; i < 60; ++i)
        store(key(QStringLiteral("base-%1").arg(i)), QStringLiteral("base text %1").arg(i));
    ASSERT_NO_FATAL_FAILURE(startMachines(3));
    // This first round puts the common starting state behind the machines, so the random changes
    // below are sent on top of logs that already exist.
    for (int m = 0; m < 3; ++m)
        sync(m);

    // An hour is 3'600 seconds of 1'000'000'000 nanoseconds; the third machine's times are that
    // much lower, so its changes are stamped earlier than the base texts they replace.
    const qint64 skew[] = {0, 0, -3'600LL * 1'000'000'000};
    const qint64 start = m_clock.now + 1'000'000'000;
    // The seed is fixed and the numbers are reduced with % instead of a library distribution, so a
    // failing run can be repeated exactly.
    std::mt19937 random(26);
    // For each key, the machines that changed it in any way. It is the test's own account of what
    // has to become a conflict, kept apart from the code under test.
    std::map<QString, std::set<int>> touchedBy;
    for (int m = 0; m < 3; ++m) {
        use(m);
        std::vector<QString> present;
        for (const Row& r : readRows(storeOf(m)))
            present.push_back(r.key);
        // The same 40 names are offered on all machines, so that separate machines often add the
        // same key. `free` and `present` stay disjoint throughout: an add, re-key or delete moves
        // the key from one to the other.
        std::set<QString> free;
        for (int i = 0; i < 40; ++i)
            free.insert(key(QStringLiteral("new-%1").arg(i)));
        for (const QString& k : present)
            free.erase(k);
        for (int op = 0; op < 300; ++op) {
            // Operations are 1000 ns apart and depend on the number of the operation alone.
            // Operation 5 is at start + 5000 on machines 0 and 1, an exact tie, and an hour before
            // that on machine 2.
            m_clock.now = start + op * 1000 + skew[m];
            // Out of 100: 0 to 24 add, 25 to 59 change, 60 to 74 re-key and 75 to 99 delete. With
            // no free name left, an add becomes a change and a re-key becomes a delete; with
            // nothing present, any kind becomes an add.
            const int kind = int(random() % 100);
            // Takes a vector or a set, as std::advance steps through either. The container must
            // not be empty, since the remainder divides by its size; the branches below check that
            // before they call it.
            const auto pick = [&](auto& from) {
                auto it = from.begin();
                std::advance(it, random() % from.size());
                return it;
            };
            const QString text = QStringLiteral("machine %1 op %2").arg(m).arg(op);
            if ((kind < 25 || present.empty()) && !free.empty()) {
                const auto it = pick(free);
                // The key is copied out before the erase, which would leave the iterator and the
                // string it points at invalid.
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
                // Both names are copied first: `to` is erased on the next line, and the slot
                // `from` points at is overwritten after the re-key.
                const QString oldKey = *from, newKey = *to;
                free.erase(to);
                ASSERT_NO_FATAL_FAILURE(rekey(oldKey, newKey));
                *from = newKey;
                // The old name can be added again later, so keys that were moved away and then
                // came back are covered too.
                free.insert(oldKey);
                // A re-key changes two keys, taking one away and writing the other, so either can
                // clash with another machine's change.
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
        // Sent once after all 300 operations, so the log gets its changes in one sync and not as
        // they were made.
        EXPECT_GT(sync(m).sent, 0);
    }
    int compactions = 0;
    // Machine 1 has read part of machine 0's log when 0 compacts it, knowing of no other machine.
    carry(0, 1, fileBytes(syncFolderOf(0) + '/' + logName(0)).size() / 2);
    sync(1);
    // compact() gives true when it dropped something, so the sum counts the compactions that had
    // an effect.
    compactions += compact(0);

    for (int delivery = 0; delivery < 40; ++delivery) {
        const int from = int(random() % 3);
        // Adds 1 or 2 modulo 3, so a machine is never sent its own log: from 2 gives 3 % 3 = 0 or
        // 4 % 3 = 1.
        const int to = (from + 1 + int(random() % 2)) % 3;
        // The size is not zero, as each machine has sent something by now; the remainder below
        // depends on that.
        const qsizetype size = fileBytes(syncFolderOf(from) + '/' + logName(from)).size();
        const int how = int(random() % 3);
        // A cut falls at any byte, from nothing at all up to one short of the whole, and may leave
        // the receiver with less of the log than an earlier delivery gave it.
        carry(from, to, how == 0 ? qsizetype(random() % size) : -1);
        if (how == 2)
            carry(from, to);
        sync(to);
        if (random() % 3 == 0)
            compactions += compact(int(random() % 3));
    }
    // Guards the test itself: without a few effective compactions the deliveries would not
    // exercise readers of a compacted log.
    EXPECT_GE(compactions, 4);
    // One pass is enough because taking in a change does not send it on. What machine 0 merges
    // here adds no change to its log that the machines after it would still need.
    for (int to = 0; to < 3; ++to) {
        for (int from = 0; from < 3; ++from)
            if (from != to)
                carry(from, to);
        const SyncReport r = sync(to);
        EXPECT_EQ(r.unreadable, 0);
        EXPECT_EQ(r.sent, 0) << "a merge is never sent again";
    }

    // The dump must not be empty, or three empty stores would pass as equal.
    const QByteArray dump = dumpOf(storeOf(0));
    EXPECT_FALSE(dump.isEmpty());
    EXPECT_EQ(dumpOf(storeOf(1)), dump);
    EXPECT_EQ(dumpOf(storeOf(2)), dump);

    // A key changed several times on one machine is not in here. The comparison below is exact, so
    // a conflict too many fails just as a missing one does.
    std::set<QString> changedOnTwo;
    for (const auto& [k, machines] : touchedBy)
        if (machines.size() >= 2)
            changedOnTwo.insert(k);
    EXPECT_FALSE(changedOnTwo.empty());
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ(conflictsOf(m), changedOnTwo) << "machine " << m;
}

// A description that the store holds without any history (the sqlite3 shell wrote it) travels
// like the others, and copies of one store find no conflict in it.
TEST_F(FolderSync, ADescriptionWithoutHistoryTravelsAndIsNoConflict)
{
    const QString shell = key("from the shell"), other = key("changed on one side");
    // Plain SQL goes past the cursor that the other writes use, so these rows get no history and
    // no date. The rows are written before the machines start, so both copies hold them. The
    // temporary text behind constData() lives until the end of the full statement, which includes
    // step().
    Statement(*dbDescriptions,
        QStringLiteral(R"(INSERT INTO Descriptions VALUES ('%1', 'shell text', NULL),
        ('%2', 'as copied', NULL))")
            .arg(shell, other)
            .toUtf8()
            .constData())
        .step();
    ASSERT_NO_FATAL_FAILURE(startMachines(2));
    use(1);
    // Changed on machine 1 alone and before either machine's first sync, so the two copies differ
    // with no history to say which text came later.
    Statement(*dbDescriptions,
        QStringLiteral(R"(UPDATE Descriptions SET "Description" = 'edited in the shell'
        WHERE "File Name" = '%1')")
            .arg(other)
            .toUtf8()
            .constData())
        .step();
    sync(0);
    sync(1);
    carry(0, 1);
    carry(1, 0);
    // The shell text is equal on both sides and must not count as a conflict; the other key
    // differs and must be one on both machines, with the same text kept.
    for (int m = 0; m < 2; ++m) {
        const SyncReport r = sync(m);
        EXPECT_EQ(r.unreadable, 0) << "machine " << m;
        EXPECT_EQ(conflictsOf(m), std::set<QString>{other}) << "machine " << m;
        EXPECT_EQ(textOf(m, shell), "shell text");
    }
    EXPECT_EQ(dumpOf(storeOf(0)), dumpOf(storeOf(1)));
}

// The small cases, each from two machines that started from one store holding K = "start".
struct SyncCase {
    // Shown through SCOPED_TRACE when a check in the case fails.
    const char* name;
    // Starts with both machines synced once, no log carried yet and machine 1's store open, so a
    // case has to choose its machine before it writes. A fatal failure ends that one case, and the
    // loop goes on with the next.
    std::function<void(FolderSync&, const QString& k)> run;
};

TEST_F(FolderSync, Cases)
{
    const SyncCase cases[] = {
        {"a line cut off mid-way is read once it is whole",
            [](FolderSync& t, const QString& k) {
                t.use(0);
                store(k, "first");
                store(k, "second");
                t.sync(0);
                const QByteArray log = fileBytes(t.syncFolderOf(0) + '/' + t.logName(0));
                // Five bytes less cuts into the line of "second" and leaves the line of "first"
                // whole, so one change is taken in.
                t.carry(0, 1, log.size() - 5);
                EXPECT_EQ(t.sync(1).takenIn, 1);
                EXPECT_EQ(t.textOf(1, k), "first");
                t.carry(0, 1);
                const SyncReport r = t.sync(1);
                // One and not two: the reader goes on after the last whole line it took. The cut
                // line counted neither as read nor as unreadable, so its full form is still
                // accepted.
                EXPECT_EQ(r.takenIn, 1);
                EXPECT_EQ(r.unreadable, 0);
                EXPECT_EQ(t.textOf(1, k), "second");
                EXPECT_TRUE(t.conflictsOf(1).empty());
            }},
        {"a folder that is not there is no error, and sync waits for it",
            [](FolderSync& t, const QString& k) {
                t.use(0);
                store(k, "while away");
                const QString gone = t.syncFolderOf(0);
                ASSERT_TRUE(QDir(gone).removeRecursively());
                // Called directly because machine 0's store is still open. Nothing may be marked
                // as sent here, or the change would be missing after the folder returns.
                SyncReport r = syncWithFolder(*dbDescriptions, gone);
                EXPECT_TRUE(r.folderMissing);
                EXPECT_EQ(r.sent, 0);
                // The folder comes back empty, without the log that was in it, so the check asks
                // for more than zero sent and not for an exact number.
                ASSERT_TRUE(QDir().mkpath(gone));
                r = t.sync(0);
                EXPECT_FALSE(r.folderMissing);
                EXPECT_GT(r.sent, 0);
                t.carry(0, 1);
                t.sync(1);
                EXPECT_EQ(t.textOf(1, k), "while away");
            }},
        {"a machine whose clock is behind still changes a text that came from one ahead",
            [](FolderSync& t, const QString& k) {
                const qint64 now = t.m_clock.now;
                t.m_clock.now = now + 3'600LL * 1'000'000'000;
                t.use(0);
                store(k, "from the machine ahead");
                t.sync(0);
                t.carry(0, 1);
                // Machine 1 writes at now + 1000 ns, almost an hour below the stamp of the text it
                // replaces. Having read that text first makes its change the successor, so it has
                // to win without a conflict although its clock reads lower.
                t.m_clock.now = now + 1000;
                t.sync(1);
                store(k, "from the machine behind");
                t.sync(1);
                t.carry(1, 0);
                const SyncReport r = t.sync(0);
                EXPECT_EQ(r.takenIn, 1);
                EXPECT_TRUE(r.conflicts.empty());
                EXPECT_EQ(t.textOf(0, k), "from the machine behind");
                EXPECT_EQ(t.textOf(1, k), "from the machine behind");
            }},
        {"a deletion wins over the text it replaced, and a text over the deletion it replaced",
            [](FolderSync& t, const QString& k) {
                t.use(0);
                deleteKey(k);
                t.sync(0);
                t.carry(0, 1);
                t.sync(1);
                EXPECT_EQ(t.textOf(1, k), "<none>");
                // textOf(1) has just opened machine 1, so this write is made there, on top of the
                // deletion it took in.
                store(k, "back again");
                t.sync(1);
                t.carry(1, 0);
                const SyncReport r = t.sync(0);
                EXPECT_TRUE(r.conflicts.empty());
                EXPECT_EQ(t.textOf(0, k), "back again");
            }},
        {"a conflict settled on one machine is settled on every machine",
            [](FolderSync& t, const QString& k) {
                t.use(0);
                store(k, "ours");
                t.sync(0);
                t.use(1);
                // Ten nanoseconds decide which text is kept: neither machine had seen the other's
                // change, and the later one, "theirs", wins on both.
                t.m_clock.now += 10;
                store(k, "theirs");
                t.sync(1);
                t.carry(0, 1);
                t.carry(1, 0);
                const SyncReport r = t.sync(0);
                // Fatal, since the next lines index the first conflict.
                ASSERT_EQ(r.conflicts.size(), 1u);
                EXPECT_EQ(r.conflicts[0].kept, "theirs");
                EXPECT_EQ(r.conflicts[0].other, "ours");
                t.sync(1);
                EXPECT_EQ(t.conflictsOf(1), std::set<QString>{k});
                EXPECT_EQ(t.conflictsOf(0), std::set<QString>{k});
                t.use(0);
                // Settles on the text that had lost, so the result shows that the decision travels
                // and does not merely confirm the later stamp.
                resolveChangedCopy(k, QStringLiteral("ours"));
                EXPECT_TRUE(t.conflictsOf(0).empty());
                t.sync(0);
                t.carry(0, 1);
                const SyncReport settled = t.sync(1);
                EXPECT_EQ(settled.resolved, 1);
                EXPECT_TRUE(t.conflictsOf(1).empty());
                EXPECT_EQ(t.textOf(1, k), "ours");
                EXPECT_EQ(t.textOf(0, k), "ours");
            }},
        {"a line that a killed sync left half-written in its own log goes before the next",
            [](FolderSync& t, const QString& k) {
                t.use(0);
                t.sync(0);
                const QString log = t.syncFolderOf(0) + '/' + t.logName(0);
                QFile f(log);
                ASSERT_TRUE(f.open(QIODevice::Append));
                // Has no line end. A new line appended straight after it would join the fragment,
                // and a reader could parse neither.
                f.write(R"({"key":"/half","descr)");
                f.close();
                store(k, "after the crash");
                t.sync(0);
                const QByteArray bytes = fileBytes(log);
                EXPECT_FALSE(bytes.contains("/half"));
                EXPECT_TRUE(bytes.endsWith('\n'));
                t.carry(0, 1);
                const SyncReport r = t.sync(1);
                EXPECT_EQ(r.unreadable, 0);
                EXPECT_EQ(t.textOf(1, k), "after the crash");
            }},
        {"a key below the home folder is read below the other machine's home",
            [](FolderSync& t, const QString&) {
                const QByteArray savedHome = qgetenv("HOME");
                // The first home's path is also the beginning of the second's text, so a key must
                // be matched by whole folder names and not by leading characters.
                const QString here = t.top() + "/home/ann", there = t.top() + "/home/ann.smith";
                qputenv("HOME", QFile::encodeName(here));
                t.use(0);
                store(here + "/notes.txt", "my notes");
                // Lies outside the home folder, so it has to arrive under the same absolute path
                // on the other machine.
                store(t.top() + "/outside.txt", "outside every root");
                t.sync(0);
                const QByteArray log = fileBytes(t.syncFolderOf(0) + '/' + t.logName(0));
                EXPECT_FALSE(log.contains(QFile::encodeName(here)));
                t.carry(0, 1);
                // Set before machine 1 syncs, because keys are placed under the local home while
                // the log is taken in. The variable belongs to the whole process, so the saved
                // value is put back right after.
                qputenv("HOME", QFile::encodeName(there));
                t.sync(1);
                qputenv("HOME", savedHome);
                EXPECT_EQ(t.textOf(1, there + "/notes.txt"), "my notes");
                EXPECT_EQ(t.textOf(1, here + "/notes.txt"), "<none>");
                EXPECT_EQ(t.textOf(1, t.top() + "/outside.txt"), "outside every root");
            }},
        {"a reader that had read part of a log that was compacted reads it again and ends alike",
            [](FolderSync& t, const QString& k) {
                t.use(0);
                for (const char* text : {"one", "two", "three"})
                    store(k, text);
                store(t.key("L"), "later");
                t.sync(0);
                const QString log = t.syncFolderOf(0) + '/' + t.logName(0);
                const QByteArray before = fileBytes(log);
                // The cut falls before the last change of K.
                t.carry(0, 1, before.indexOf("two"));
                t.sync(1);
                EXPECT_EQ(t.textOf(1, k), "one");
                // Machine 0 knows of no reader yet, so all of its log is read by all it knows.
                ASSERT_TRUE(t.compact(0));
                const QByteArray after = fileBytes(log);
                EXPECT_LT(after.size(), before.size());
                // A compaction keeps what a key came to and drops the steps on the way: of "one",
                // "two" and "three", the last is enough.
                EXPECT_FALSE(after.contains("\"two\""));
                EXPECT_FALSE(t.compact(0)) << "nothing more to drop";
                t.carry(0, 1);
                // Machine 1 holds "one", and the step through "two" is gone from the log. It still
                // has to see "three" as a successor of what it has and not as a rival change.
                const SyncReport r = t.sync(1);
                EXPECT_TRUE(r.conflicts.empty());
                EXPECT_EQ(r.unreadable, 0);
                EXPECT_EQ(t.textOf(1, k), "three");
                EXPECT_EQ(t.textOf(1, t.key("L")), "later");
                EXPECT_TRUE(t.conflictsOf(1).empty());
            }},
        {"a reader that had read all that was compacted goes on where it was; an older copy gives nothing",
            [](FolderSync& t, const QString& k) {
                const QString log = t.syncFolderOf(0) + '/' + t.logName(0);
                t.carry(0, 1);
                // Machine 1's log is carried before its sync reads anything, so machine 0 knows of
                // a reader but not how far it has read, and must drop nothing.
                t.carry(1, 0);
                t.sync(1);
                EXPECT_FALSE(t.compact(0)) << "machine 1 has not said what it read";
                t.use(0);
                store(t.key("M"), "before the compaction");
                t.sync(0);
                t.carry(0, 1);
                EXPECT_EQ(t.sync(1).takenIn, 1);
                // Kept to be delivered again at the end, as an older copy of the log from before
                // the compaction.
                const QByteArray uncompacted = fileBytes(log);
                // Read again, machine 0's line of M would be older than what machine 1 has now.
                t.use(1);
                store(t.key("M"), "changed on machine 1");
                t.sync(1);
                // This delivery tells machine 0 how far machine 1 has read, which is what allows
                // the compaction below.
                t.carry(1, 0);
                t.sync(0);
                t.use(0);
                // Written after the position machine 1 reported, so it is the one change that
                // machine 1 still has to take from the compacted log.
                store(k, "after it");
                t.sync(0);
                ASSERT_TRUE(t.compact(0));
                EXPECT_TRUE(fileBytes(log).startsWith("{\"compacted\":"));
                t.carry(0, 1);
                const SyncReport r = t.sync(1);
                EXPECT_EQ(r.takenIn, 1) << "only the change after what machine 1 had read";
                EXPECT_EQ(r.olderKept, 0);
                EXPECT_TRUE(r.conflicts.empty());
                EXPECT_EQ(t.textOf(1, k), "after it");
                writeFile(t.syncFolderOf(1) + '/' + t.logName(0), uncompacted);
                const SyncReport old = t.sync(1);
                // Nothing is taken in, nothing is weighed and found older, and nothing is
                // unreadable: the old copy is passed over as a whole.
                EXPECT_EQ(old.takenIn + old.olderKept + old.unreadable, 0);
                EXPECT_EQ(t.textOf(1, k), "after it");
            }},
        {"a change goes to the log inside the transaction that makes it",
            [](FolderSync& t, const QString& k) {
                t.use(0);
                const QString log = t.syncFolderOf(0) + '/' + t.logName(0);
                sendWithEveryCommit(*dbDescriptions, t.syncFolderOf(0));
                store(k, "sent with its commit");
                stopSendingWithCommits(*dbDescriptions);
                // No sync has run since the write, so the line can only have come from the commit
                // itself.
                EXPECT_TRUE(fileBytes(log).contains("sent with its commit"));
                store(k, "after it stopped");
                EXPECT_FALSE(fileBytes(log).contains("after it stopped"));
                // The first change was logged with its commit and must not be sent twice; the one
                // made after sending stopped is left for the sync.
                EXPECT_EQ(t.sync(0).sent, 1);
                t.carry(0, 1);
                const SyncReport r = t.sync(1);
                EXPECT_EQ(r.takenIn, 2);
                EXPECT_TRUE(r.conflicts.empty());
                EXPECT_EQ(t.textOf(1, k), "after it stopped");
            }},
        {"lines a command left to the disk come back from the store when the system lost them",
            [](FolderSync& t, const QString& k) {
                // What a stop of the system before the disk had the lines may leave at the log's end.
                const struct {
                    const char* name;
                    // Damages the log's bytes in place; `before` is the log's size just before the
                    // write whose line is lost.
                    std::function<void(QByteArray& log, qsizetype before)> lose;
                    bool anotherBoot; // the loss is seen by the boot id alone
                    bool byNextWrite; // put back by the next command's send, not by a sync
                } losses[] = {
                    {"cut back to before them", [](QByteArray& log, qsizetype before) { log.truncate(before); }, false,
                        false},
                    {"cut mid-line", [](QByteArray& log, qsizetype) { log.chop(7); }, false, true},
                    {"zeros in their place",
                        [](QByteArray& log, qsizetype before) {
                            // The log keeps its length, so its size does not give the loss away.
                            log.replace(before, log.size() - before, QByteArray(log.size() - before, '\0'));
                        },
                        true, false},
                };
                const QString log = t.syncFolderOf(0) + '/' + t.logName(0);
                for (const auto& loss : losses) {
                    SCOPED_TRACE(loss.name);
                    // Each loss has its own key, so a text that arrived in an earlier round cannot
                    // make a later one pass.
                    const QString key = k + QLatin1String(" ") + QLatin1String(loss.name);
                    const QString text = QStringLiteral("written before the stop: ") + loss.name;
                    t.use(0);
                    const qsizetype before = fileBytes(log).size();
                    // Rows from earlier rounds may still be there, so the check below counts from
                    // this number and not from zero.
                    const qint64 kept = dbDescriptions->scalar("SELECT count(*) FROM SyncUnflushed").toLongLong();
                    sendWithEveryCommit(*dbDescriptions, t.syncFolderOf(0));
                    store(key, text);
                    const QByteArray whole = fileBytes(log);
                    EXPECT_TRUE(whole.contains(text.toUtf8()));
                    EXPECT_EQ(dbDescriptions->scalar("SELECT count(*) FROM SyncUnflushed").toLongLong(), kept + 1)
                        << "left to the disk, kept in the store";
                    QByteArray lost = whole;
                    loss.lose(lost, before);
                    writeFile(log, lost);
                    if (loss.anotherBoot)
                        dbDescriptions->exec(R"(UPDATE SyncUnflushed SET "Boot" = 'a boot before')");
                    if (loss.byNextWrite)
                        store(key + QLatin1String(" too"), "after the stop");
                    // Comes after the extra write, which has to repair the log through its own
                    // commit; the sync that follows repairs the other losses.
                    stopSendingWithCommits(*dbDescriptions);
                    t.sync(0);
                    // Byte for byte what a reader may have read before the stop, then what came after.
                    const QByteArray now = fileBytes(log);
                    if (loss.byNextWrite) {
                        // The lost line has to be put back before the new one is added, so the log
                        // still begins with the very bytes a reader may already have passed.
                        EXPECT_TRUE(now.startsWith(whole));
                        EXPECT_TRUE(now.sliced(whole.size()).contains("after the stop"));
                    } else {
                        EXPECT_EQ(now, whole);
                    }
                    t.carry(0, 1);
                    const SyncReport r = t.sync(1);
                    EXPECT_EQ(r.unreadable, 0);
                    EXPECT_TRUE(r.conflicts.empty());
                    EXPECT_EQ(t.textOf(1, key), text);
                    if (loss.byNextWrite) {
                        EXPECT_EQ(t.textOf(1, key + QLatin1String(" too")), "after the stop");
                    }
                }
            }},
        {"lines of a transaction that did not commit are told again as the store has them",
            [](FolderSync& t, const QString& k) {
                t.use(0);
                const QString log = t.syncFolderOf(0) + '/' + t.logName(0);
                // The line of K as the first sync sent it, changed as a write that then rolled
                // back would have sent it.
                QJsonObject first;
                // The quotes around the word match the JSON value "start" and not a longer text
                // containing it.
                for (const QByteArray& line : fileBytes(log).split('\n'))
                    if (line.contains("\"start\""))
                        first = QJsonDocument::fromJson(line).object();
                ASSERT_FALSE(first.isEmpty());
                QJsonObject phantom = first;
                phantom.insert("description", "never kept");
                // Stamped 1000 ns after the real line and naming it as the one replaced, so a
                // reader takes the phantom for a proper successor and not for a conflict.
                phantom.insert("changed", first.value("changed").toInteger() + 1000);
                phantom.insert(
                    "replaces", QJsonObject{{"changed", first.value("changed")}, {"origin", first.value("origin")}});
                QFile f(log);
                ASSERT_TRUE(f.open(QIODevice::Append));
                f.write(QJsonDocument(phantom).toJson(QJsonDocument::Compact) + '\n');
                f.close();
                // The log's last word on K is "never kept" while the store has "start", so the
                // sync sends the store's text once more, and readers that took in the phantom come
                // back to it.
                EXPECT_EQ(t.sync(0).sent, 1);
                EXPECT_EQ(t.sync(0).sent, 0) << "told once";
                t.carry(0, 1);
                const SyncReport r = t.sync(1);
                EXPECT_TRUE(r.conflicts.empty());
                EXPECT_EQ(t.textOf(1, k), "start");
                EXPECT_EQ(t.textOf(0, k), "start");
            }},
        {"a key on a drive travels relative to it, waits where the drive is not plugged in, and comes in once it is",
            [](FolderSync& t, const QString&) {
                const QString there = t.top() + "/media/ann/STICK", here = t.top() + "/mnt/stick";
                const QByteArray system = mountLine(30, "/", "ext4", "/dev/uuid-system");
                {
                    // The mount table holds for this block only, so the drive is gone before
                    // machine 1's table is set.
                    FixedMounts mounts(system + mountLine(40, there, "vfat", "/dev/uuid-1234-ABCD"));
                    t.use(0);
                    store(there + "/photos/a.jpg", "on a stick");
                    store(there, "the stick itself");
                    t.sync(0);
                }
                const QByteArray log = fileBytes(t.syncFolderOf(0) + '/' + t.logName(0));
                EXPECT_TRUE(log.contains(R"("root":"drive:1234-ABCD")"));
                EXPECT_FALSE(log.contains(QFile::encodeName(there)));
                t.carry(0, 1);
                // Paths are relative to the drive, in the order they were written; the drive's own
                // top folder is "/".
                const std::vector<SyncUnmappedKey> waiting{
                    {"drive:1234-ABCD", "/photos/a.jpg"}, {"drive:1234-ABCD", "/"}};
                {
                    FixedMounts mounts(system);
                    SyncReport r = t.sync(1);
                    EXPECT_EQ(r.unmapped, waiting);
                    EXPECT_EQ(r.takenIn, 0);
                    EXPECT_EQ(r.unreadable, 0);
                    // A second sync has to report the same keys: had the first moved past these
                    // lines, they would be lost once the drive appears.
                    r = t.sync(1);
                    EXPECT_EQ(r.unmapped, waiting) << "still waiting, not passed over";
                }
                // The same drive id at another mount point: both keys must come in below the new
                // place, and none under the path machine 0 used.
                FixedMounts mounts(system + mountLine(41, here, "vfat", "/dev/uuid-1234-ABCD"));
                const SyncReport r = t.sync(1);
                EXPECT_EQ(r.takenIn, 2);
                EXPECT_TRUE(r.unmapped.empty());
                EXPECT_EQ(t.textOf(1, here + "/photos/a.jpg"), "on a stick");
                EXPECT_EQ(t.textOf(1, here), "the stick itself");
                EXPECT_EQ(t.textOf(1, there + "/photos/a.jpg"), "<none>");
            }},
    };
    int n = 0;
    for (const SyncCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left a machine's store open. What it wrote went into its copies, so the
        // origin differs from case to case in K alone, which is set to "start" again.
        useOrigin();
        const QString k = key(QStringLiteral("K"));
        store(k, "start");
        // Numbered folders, case1, case2 and so on, keep each case's stores and logs apart from
        // those of the cases before it.
        ASSERT_NO_FATAL_FAILURE(startMachines(2, QStringLiteral("case%1").arg(++n)));
        sync(0);
        sync(1);
        c.run(*this, k);
    }
}
