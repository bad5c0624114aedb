// A store on a share reached through two mounts whose locks do not see each other, as an SMB
// mount with nobrl or NFS with nolock gives: here two bindfs mounts of one folder. Two writers,
// one through each mount, write at once; the store stays whole and every write is either stored
// or refused with the holder named. Where FUSE cannot be mounted (no root, no bindfs, no
// /dev/fuse), the test says why it is skipped.
#include "Blurb.h"
#include "Harness.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace bw::test;

namespace {

constexpr int WritesEach = 300;

QString runOf(const QString& program, const QStringList& arguments, bool* ok)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    *ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromLocal8Bit(p.readAll()).trimmed() + p.errorString();
}

// A bindfs mount of `source` at `point` for the lifetime of the object.
class BindMount {
public:
    BindMount(const QString& source, const QString& point)
        : m_point(point)
    {
        const QString bindfs = QStandardPaths::findExecutable("bindfs");
        if (bindfs.isEmpty()) {
            m_why = QStringLiteral("bindfs is not installed");
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            m_why = QStringLiteral("/dev/fuse cannot be opened here");
            return;
        }
        QDir().mkpath(point);
        bool ok = false;
        const QString said = runOf(bindfs, {source, point}, &ok);
        if (!ok)
            m_why = QStringLiteral("bindfs cannot mount here: ") + said;
        m_mounted = ok;
    }
    ~BindMount()
    {
        if (!m_mounted)
            return;
        // fusermount finds the mount in the mount table, which some sandboxes do not show; root's
        // umount goes by the path.
        bool ok = false;
        runOf("fusermount", {"-u", m_point}, &ok);
        if (!ok && ::geteuid() == 0)
            runOf("umount", {m_point}, &ok);
        if (!ok && ::geteuid() == 0)
            runOf("umount", {"-l", m_point}, &ok);
    }
    const QString& whyNot() const { return m_why; }

private:
    QString m_point;
    QString m_why;
    bool m_mounted = false;
};

// Starts `WritesEach` runs of `blurb set`, one after the other, with the store in storeFolder.
// The numbers of the refused writes land in `refused`, their standard error in `errors`.
void startWriter(QProcess& p, const QString& storeFolder, const QString& name, const QString& keys,
    const QString& refused, const QString& errors)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("BLURBWISE_HOME", storeFolder);
    env.insert("LANG", "en_US.UTF-8");
    env.insert("BLURB", QFile::decodeName(blurbProgram()));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start("bash",
        {"-c",
            "for i in $(seq 1 $0); do \"$BLURB\" set \"$1/$2-$i\" \"text $2 $i\" 2>>\"$4\" || echo $i >>\"$3\"; done",
            QString::number(WritesEach), keys, name, refused, errors});
}

} // namespace

TEST(StoreOnAShare, TwoWritersThroughTwoMountsKeepItWhole)
{
    QTemporaryDir dir;
    const QString shared = dir.filePath("shared");
    QDir().mkpath(shared);
    const BindMount a(shared, dir.filePath("a"));
    if (!a.whyNot().isEmpty())
        GTEST_SKIP() << a.whyNot().toStdString();
    const BindMount b(shared, dir.filePath("b"));
    if (!b.whyNot().isEmpty())
        GTEST_SKIP() << b.whyNot().toStdString();

    const QString keys = dir.filePath("described");
    QProcess writers[2];
    const QString names[2] = {"a", "b"};
    for (int w = 0; w < 2; ++w)
        startWriter(writers[w], dir.filePath(names[w]), names[w], keys, dir.filePath(names[w] + ".refused"),
            dir.filePath(names[w] + ".err"));
    for (QProcess& p : writers) {
        ASSERT_TRUE(p.waitForFinished(540000)) << "the writers did not finish";
        EXPECT_EQ(p.exitCode(), 0);
    }

    const QString store = shared + "/Blurbase.mdb";
    EXPECT_EQ(integrityCheck(store), "ok");
    const QStringList stored
        = queryLines(store, "SELECT \"File Name\" FROM Descriptions").split('\n', Qt::SkipEmptyParts);
    int refusedCount = 0;
    for (int w = 0; w < 2; ++w) {
        SCOPED_TRACE(names[w].toStdString());
        const QStringList refused
            = QString::fromUtf8(fileBytes(dir.filePath(names[w] + ".refused"))).split('\n', Qt::SkipEmptyParts);
        refusedCount += int(refused.size());
        for (int i = 1; i <= WritesEach; ++i) {
            const bool isStored = stored.contains(QStringLiteral("%1/%2-%3").arg(keys, names[w]).arg(i));
            EXPECT_NE(isStored, refused.contains(QString::number(i))) << "write " << i;
        }
        const QStringList said
            = QString::fromUtf8(fileBytes(dir.filePath(names[w] + ".err"))).split('\n', Qt::SkipEmptyParts);
        bool warned = false;
        for (const QString& line : said) {
            EXPECT_FALSE(line.contains("disk I/O error")) << line.toStdString();
            if (line.startsWith("blurb: warning: ")) {
                warned = warned || line.contains("network file system (FUSE");
                continue;
            }
            // Every refusal names who holds the store.
            EXPECT_TRUE(line.contains(QRegularExpression("in use by process \\d+ on host .+, since")))
                << line.toStdString();
        }
        EXPECT_TRUE(warned) << said.join('\n').toStdString();
    }
    EXPECT_EQ(int(stored.size()) + refusedCount, 2 * WritesEach);
    // Nothing held, nothing set aside as stale: every writer let go of the lock.
    EXPECT_EQ(QDir(shared).entryList({"Blurbase.mdb.lock*"}, QDir::Files), QStringList{});
}
