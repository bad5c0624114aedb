// A store on a share: SQLite's locks are not trusted there, so a lock file beside the store stands
// in for them. The share is faked through the file-system seam; the lock files are real, and so
// are the processes that hold them (children of the test).
#include "AppError.h"
#include "platform/FileOps.h"
#include "platform/StoreFileSystems.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/Store.h"
#include "store/StoreLockFile.h"
#include "support/StoreFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace bw;
using namespace bw::test;

namespace {

class EverythingIsShared final : public StoreFileSystems {
public:
    QString networkKind(const QByteArray&) override { return QStringLiteral("NFS"); }
};

QString lockPath()
{
    return DatabasePath + QLatin1String(".lock");
}

QStringList setAside()
{
    return QDir(QFileInfo(DatabasePath).absolutePath())
        .entryList({QStringLiteral("Blurbase.mdb.lock.stale-*")}, QDir::Files);
}

void writeOne(const QString& key)
{
    Transaction t(*dbDescriptions);
    addDescription(*dbDescriptions, key, QStringLiteral("text of ") + key, QStringLiteral("2027-01-03 10:00:00"));
    t.commit();
}

// A child process that takes the store's lock as the program does, then ends without letting go
// (a crash) or stays until it is stopped.
pid_t childHolding(bool stay)
{
    const QByteArray path = QFile::encodeName(lockPath());
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        StoreLockFile lock(path);
        bool fresh = false;
        const char ok = lock.acquire(fresh) ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        if (stay)
            ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char ok = 'n';
    (void)!::read(ready[0], &ok, 1);
    ::close(ready[0]);
    if (!stay)
        ::waitpid(pid, nullptr, 0);
    return ok == 'y' ? pid : -1;
}

void writeForeignLock(qint64 ageSeconds)
{
    QFile f(lockPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    f.write("Blurbwise store lock\nhost=elsewhere.example\npid=4242\nsince=2027-01-03T09:00:00Z\n");
    f.close();
    const timespec when{::time(nullptr) - ageSeconds, 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(lockPath()).constData(), times, 0), 0);
}

} // namespace

class SharedStore : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFileSystems::install(&m_shared);
        StoreFixture::SetUp();
    }
    void TearDown() override
    {
        StoreFixture::TearDown();
        StoreFileSystems::reset();
        if (m_holder > 0) {
            ::kill(m_holder, SIGKILL);
            ::waitpid(m_holder, nullptr, 0);
        }
    }
    EverythingIsShared m_shared;
    pid_t m_holder = -1;
};

TEST(LocalStore, TakesNoLockFileAndSaysNothing)
{
    QTemporaryDir dir;
    DatabasePath = composeDatabasePath(dir.path());
    CreateStore();
    OpenStore();
    EXPECT_FALSE(storeNetworkNotice());
    EXPECT_TRUE(dbDescriptions->networkKind().isEmpty());
    {
        Transaction t(*dbDescriptions);
        addDescription(*dbDescriptions, "/home/ann/a.txt", "a", "2027-01-03 10:00:00");
        EXPECT_FALSE(QFileInfo::exists(lockPath()));
        t.commit();
    }
    CloseStore();
    EXPECT_FALSE(QFileInfo::exists(lockPath()));
}

TEST_F(SharedStore, AWriteHoldsTheLockFileNamingItsHostAndProcessUntilItCommits)
{
    ASSERT_TRUE(storeNetworkNotice());
    EXPECT_TRUE(storeNetworkNotice()->contains(QLatin1String("network file system (NFS)")));
    {
        Transaction t(*dbDescriptions);
        addDescription(*dbDescriptions, "/home/ann/a.txt", "a", "2027-01-03 10:00:00");
        const QByteArray text = fileBytes(lockPath());
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        EXPECT_TRUE(text.contains("\nhost=" + QByteArray(host) + '\n')) << text.constData();
        EXPECT_TRUE(text.contains("\npid=" + QByteArray::number(qint64(::getpid())) + '\n')) << text.constData();
        EXPECT_TRUE(text.contains("\nsince=" + QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd").toLatin1()))
            << text.constData();
        t.commit();
    }
    EXPECT_FALSE(QFileInfo::exists(lockPath()));
    // A rollback lets go of it as well.
    {
        Transaction t(*dbDescriptions);
        addDescription(*dbDescriptions, "/home/ann/b.txt", "b", "2027-01-03 10:00:00");
    }
    EXPECT_FALSE(QFileInfo::exists(lockPath()));
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_TRUE(setAside().isEmpty());
}

TEST_F(SharedStore, ALockOfAnotherProcessStopsTheWriteAndNamesItsHolder)
{
    enum class Left { EndedHere, RunningHere, ElsewhereLately, ElsewhereLongAgo };
    struct Case {
        const char* name;
        Left left; // who left the lock
        bool taken; // the write goes ahead, the old lock set aside
        const char* named; // what the refusal says of the holder (%1: the running child)
    };
    const std::vector<Case> cases = {
        {"a process of this host that ended without letting go", Left::EndedHere, true, nullptr},
        {"a process of this host that still runs", Left::RunningHere, false, "process %1 on host"},
        {"another host, refreshed lately", Left::ElsewhereLately, false,
            "process 4242 on host elsewhere.example, since"},
        {"another host, silent past the timeout", Left::ElsewhereLongAgo, true, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        switch (c.left) {
        case Left::EndedHere:
            ASSERT_GT(childHolding(false), 0);
            break;
        case Left::RunningHere:
            ASSERT_GT(m_holder = childHolding(true), 0);
            break;
        case Left::ElsewhereLately:
            writeForeignLock(5);
            break;
        case Left::ElsewhereLongAgo:
            writeForeignLock(StoreLockFile::StaleAfterSeconds + 60);
            break;
        }
        const QByteArray left = fileBytes(lockPath());
        const QString key = QStringLiteral("/home/ann/%1.txt").arg(++n);
        if (c.taken) {
            writeOne(key);
            const QStringList aside = setAside();
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(fileBytes(QFileInfo(DatabasePath).absolutePath() + '/' + aside.front()), left);
            QFile::remove(QFileInfo(DatabasePath).absolutePath() + '/' + aside.front());
            EXPECT_FALSE(QFileInfo::exists(lockPath()));
        } else {
            try {
                writeOne(key);
                ADD_FAILURE() << "the write went ahead beside another's lock";
            } catch (const AppError& e) {
                EXPECT_EQ(e.number & 0xff, 5) << e.text.toStdString(); // SQLITE_BUSY
                EXPECT_TRUE(e.text.contains(QString::fromLatin1(c.named).arg(m_holder))) << e.text.toStdString();
            }
            EXPECT_EQ(fileBytes(lockPath()), left);
            EXPECT_TRUE(setAside().isEmpty());
            if (m_holder > 0) {
                ::kill(m_holder, SIGKILL);
                ::waitpid(m_holder, nullptr, 0);
                m_holder = -1;
            }
            QFile::remove(lockPath());
        }
    }
    const std::vector<Row> stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].key, "/home/ann/1.txt");
    EXPECT_EQ(stored[1].key, "/home/ann/4.txt");
}

// A waiter that reads a cached copy of a dead holder's lock (through the other mount) sets the
// live lock aside, sees that it is not the one it judged, and puts it back. When the holder let go
// in between, the put-back lock was held by nobody, and its own process later set it aside as a
// leftover: a Blurbase.mdb.lock.stale-… file that stayed behind.
TEST_F(SharedStore, ALockSetAsideByMistakeLeavesNothingBehindWhenItsHolderLetsGo)
{
    const QString folderOfLock = QFileInfo(lockPath()).absolutePath();
    for (const bool putBackFirst : {false, true}) {
        SCOPED_TRACE(putBackFirst ? "put back before the holder lets go" : "put back after it let go");
        StoreLockFile lock(QFile::encodeName(lockPath()));
        bool fresh = false;
        ASSERT_TRUE(lock.acquire(fresh));
        const QByteArray aside = QFile::encodeName(lockPath() + ".stale-otherhost-42-20270103-120000");
        ASSERT_EQ(renameNoReplace(QFile::encodeName(lockPath()), aside), 0);
        if (putBackFirst) {
            ASSERT_EQ(renameNoReplace(aside, QFile::encodeName(lockPath())), 0);
        }
        lock.release();
        if (!putBackFirst)
            renameNoReplace(aside, QFile::encodeName(lockPath()));
        EXPECT_EQ(QDir(folderOfLock).entryList({"*.lock*"}, QDir::Files | QDir::Hidden), QStringList());
        // Taken again, it is this process's own, set aside by no one.
        ASSERT_TRUE(lock.acquire(fresh));
        EXPECT_TRUE(lock.lastSetAside().isEmpty());
        lock.release();
        EXPECT_EQ(QDir(folderOfLock).entryList({"*.lock*"}, QDir::Files | QDir::Hidden), QStringList());
    }
}
