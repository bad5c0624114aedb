// A drive described at one mount point and mounted at another: its notes are found at the new
// place, with one re-key, whether the drive is known by its UUID or, having none, by its label
// and size. The drive is an ext4 image on a loop device, mounted for real; where that cannot be
// done, the test says why it is skipped.
#include "Blurb.h"
#include "Harness.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

using namespace bw::test;

namespace {

bool run(const QString& program, const QStringList& arguments, QString* said = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (said)
        *said = QString::fromLocal8Bit(p.readAll()).trimmed() + p.errorString();
    return ok;
}

// Whether the system can name the UUID of the file system on `device`: udev's name for it, else
// the kernel's own answer (FS_IOC_GETFSUUID, Linux 6.5).
bool uuidKnown(const QString& device)
{
    QString uuid;
    run("blkid", {"-s", "UUID", "-o", "value", device}, &uuid);
    if (!uuid.isEmpty() && QFile::exists("/dev/disk/by-uuid/" + uuid))
        return true;
    struct utsname name;
    if (::uname(&name) != 0)
        return false;
    const QStringList release = QString::fromLatin1(name.release).split('.');
    return release.size() >= 2 && (release[0].toInt() > 6 || (release[0].toInt() == 6 && release[1].toInt() >= 5));
}

// An ext4 image attached to a loop device, mounted at one place at a time; with `label`, its UUID
// is cleared, so that it is known by the label and its size.
class Drive {
public:
    Drive(const QString& image, const QString& label)
    {
        if (::geteuid() != 0) {
            m_why = QStringLiteral("mounting an image needs root");
            return;
        }
        const QString mkfs = QStandardPaths::findExecutable("mkfs.ext4", {"/usr/sbin", "/sbin"});
        QFile f(image);
        QString said;
        if (mkfs.isEmpty() || !f.open(QIODevice::WriteOnly) || !f.resize(16 << 20)) {
            m_why = QStringLiteral("mkfs.ext4 is missing or the image cannot be made");
            return;
        }
        f.close();
        const QStringList labelled = label.isEmpty() ? QStringList() : QStringList{"-L", label};
        if (!run(mkfs, QStringList{"-q"} + labelled + QStringList{image}, &said)) {
            m_why = QStringLiteral("mkfs.ext4 failed: ") + said;
            return;
        }
        if (!label.isEmpty() && !run("tune2fs", {"-U", "clear", image}, &said)) {
            m_why = QStringLiteral("tune2fs cannot clear the UUID: ") + said;
            return;
        }
        if (!run("losetup", {"-f", "--show", image}, &said)) {
            m_why = QStringLiteral("no loop device: ") + said;
            return;
        }
        QProcess p;
        p.start("losetup", {"-j", image});
        p.waitForFinished();
        m_device = QString::fromLocal8Bit(p.readAll()).section(':', 0, 0).trimmed();
        if (label.isEmpty() && !uuidKnown(m_device))
            m_why = QStringLiteral("neither udev (/dev/disk/by-uuid) nor this kernel (before 6.5) names the UUID of %1")
                        .arg(m_device);
    }
    ~Drive()
    {
        unmount();
        if (!m_device.isEmpty())
            run("losetup", {"-d", m_device});
    }
    const QString& whyNot() const { return m_why; }
    bool mountAt(const QString& point)
    {
        QDir().mkpath(point);
        if (!run("mount", {m_device, point}))
            return false;
        m_point = point;
        return true;
    }
    void unmount()
    {
        if (!m_point.isEmpty())
            run("umount", {m_point});
        m_point.clear();
    }

private:
    QString m_device;
    QString m_point;
    QString m_why;
};

} // namespace

class MovedDrive : public testing::TestWithParam<const char*> { };

TEST_P(MovedDrive, NotesWrittenAtOneMountPointAreFoundAtTheNext)
{
    QTemporaryDir dir;
    // Known by label and size, another run's stick mounted meanwhile would be the same drive: the
    // label is this run's own.
    const QString label = *GetParam()
        ? QStringLiteral("%1-%2").arg(QLatin1String(GetParam())).arg(::getpid(), 8, 16, QLatin1Char('0'))
        : QString();
    Drive drive(dir.filePath("stick.img"), label);
    if (!drive.whyNot().isEmpty())
        GTEST_SKIP() << drive.whyNot().toStdString();
    const QString a = dir.filePath("A");
    const QString b = dir.filePath("B");
    const QString home = dir.filePath("home");
    QDir().mkpath(home);
    const BlurbSetup setup{home, dir.path(), {}};
    ASSERT_TRUE(drive.mountAt(a));
    QFile(a + "/notes.txt").open(QIODevice::WriteOnly);
    QDir().mkpath(a + "/photos");
    QFile(a + "/photos/one.jpg").open(QIODevice::WriteOnly);
    ASSERT_EQ(runBlurb(setup, {"set", QFile::encodeName(a + "/notes.txt"), "the stick's notes"}).exitCode, 0);
    ASSERT_EQ(runBlurb(setup, {"set", QFile::encodeName(a + "/photos/one.jpg"), "a photo"}).exitCode, 0);
    drive.unmount();
    ASSERT_TRUE(drive.mountAt(b));

    const BlurbRun get = runBlurb(setup, {"get", QFile::encodeName(b + "/notes.txt")});
    EXPECT_EQ(get.exitCode, 0) << get.err.toStdString();
    EXPECT_EQ(get.out, "the stick's notes\n");
    EXPECT_TRUE(get.err.contains("2 description(s) followed their drive from " + QFile::encodeName(a)))
        << get.err.toStdString();
    const QString store = home + "/Blurbase.mdb";
    EXPECT_EQ(queryLines(store, "SELECT \"File Name\" FROM Descriptions ORDER BY 1"),
        b + "/notes.txt\n" + b + "/photos/one.jpg");
    const QString volume = queryLines(store, "SELECT DISTINCT \"Volume\" FROM Identities");
    if (*GetParam())
        EXPECT_TRUE(volume.startsWith("label:" + label + ":")) << volume.toStdString();
    else
        EXPECT_TRUE(!volume.trimmed().isEmpty() && !volume.startsWith("label:")) << volume.toStdString();
    // Both are where their identities say: present, neither missing nor offline.
    const BlurbRun all = runBlurb(setup, {"missing", "-a"});
    const QStringList statuses = QString::fromUtf8(all.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(statuses.size(), 2) << all.out.toStdString() << all.err.toStdString();
    for (const QString& line : statuses)
        EXPECT_TRUE(line.startsWith("present\t" + b + "/")) << line.toStdString();
    // Said once: the next run has nothing to follow.
    EXPECT_EQ(runBlurb(setup, {"get", QFile::encodeName(b + "/notes.txt")}).err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Known, MovedDrive, testing::Values("", "STICK"), [](const testing::TestParamInfo<const char*>& info) {
        return std::string(*info.param ? "ByLabelAndSize" : "ByUuid");
    });
