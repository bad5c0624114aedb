/*
 * Makes a file system image in a temporary folder, mounts it with the kernel's driver or else
 * through FUSE, and undoes both when the object goes. The constructor stops at the first step that
 * fails and leaves the reason in m_why, so an empty m_why means mounted. Each successful mountAt
 * records the command that undoes it, which lets a remount change between the kernel and FUSE. The
 * free functions at the end let a gtest case run itself again under unshare and take over its
 * result.
 */
#include "MountedImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

namespace bw::test {

namespace {

struct Run {
    bool ok;
    QString output;
};

Run run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    // False also when the program could not be started, so a missing tool ends here with
    // errorString() as its output.
    if (!p.waitForFinished(60000))
        return {false, program + QStringLiteral(": ") + p.errorString()};
    return {p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, QString::fromLocal8Bit(p.readAll())};
}

} // namespace

MountedImage::MountedImage(const Kind& kind)
    : m_kind(kind)
{
    if (::geteuid() != 0) {
        m_why = QStringLiteral("mounting an image needs root");
        return;
    }
    const QString mkfs = QStandardPaths::findExecutable(kind.mkfs, {"/usr/sbin", "/sbin", "/usr/bin"});
    if (mkfs.isEmpty()) {
        m_why = QStringLiteral("%1 is not installed").arg(kind.mkfs);
        return;
    }
    m_image = m_dir.filePath("image");
    QFile image(m_image);
    // 32 << 20 is 33,554,432 bytes (32 MiB). mkfs takes the size of the file system from the
    // length of the file, so the length is set first.
    if (!image.open(QIODevice::WriteOnly) || !image.resize(32 << 20)) {
        m_why = QStringLiteral("cannot make the image");
        return;
    }
    image.close();
    if (const Run made = run(mkfs, {m_image}); !made.ok) {
        m_why = QStringLiteral("%1 failed: %2").arg(kind.mkfs, made.output);
        return;
    }
    m_why = mountAt(m_dir.filePath("mnt"), false);
}

QString MountedImage::mountAt(const QString& point, bool readOnly)
{
    QDir().mkpath(point);
    const QString loop = readOnly ? QStringLiteral("loop,ro") : QStringLiteral("loop");
    const Run kernel = run("mount", {"-t", m_kind.kernelType, "-o", loop, m_image, point});
    if (kernel.ok) {
        // The loop option makes mount set up a loop device that umount releases, so m_loopDevice
        // is not touched on this path.
        m_unmount = {"umount", {point}};
        m_mountPoint = point;
        return {};
    }
    const QString fuse = QStandardPaths::findExecutable(m_kind.fuse, {"/usr/sbin", "/sbin", "/usr/bin"});
    if (fuse.isEmpty() || !QFile::exists("/dev/fuse"))
        return QStringLiteral("the kernel cannot mount %1 (%2) and %3 or /dev/fuse is missing")
            .arg(m_kind.kernelType, kernel.output.trimmed(), m_kind.fuse);
    QString source = m_image;
    if (m_kind.fuseWantsDevice) {
        // Attached once and kept over remounts; only detach() gives it up.
        if (m_loopDevice.isEmpty()) {
            const Run attached = run("losetup", {"-f", "--show", m_image});
            if (!attached.ok)
                return QStringLiteral("no loop device for %1: %2").arg(m_kind.fuse, attached.output);
            m_loopDevice = attached.output.trimmed();
        }
        source = m_loopDevice;
    }
    // fusefat writes only when asked to (rw+).
    QStringList options;
    if (readOnly)
        options = QStringList{"-o", "ro"};
    else if (!m_kind.fuseWantsDevice)
        options = QStringList{"-o", "rw+"};
    if (const Run mounted = run(fuse, options + QStringList{source, point}); !mounted.ok) {
        detach();
        return QStringLiteral("neither the kernel nor %1 can mount it here: %2").arg(m_kind.fuse, mounted.output);
    }
    m_unmount = {"fusermount", {"-u", point}};
    m_mountPoint = point;
    return {};
}

bool MountedImage::remountAt(const QString& point, bool readOnly)
{
    // Must come first: mountAt overwrites m_unmount, and the old mount could then no longer be
    // undone. If mountAt fails, path() stays empty.
    unmount();
    m_why = mountAt(point, readOnly);
    return m_why.isEmpty();
}

void MountedImage::unmount()
{
    if (!m_unmount.first.isEmpty())
        run(m_unmount.first, m_unmount.second);
    m_unmount = {};
    m_mountPoint.clear();
}

MountedImage::~MountedImage()
{
    // The FUSE driver may still hold the loop device, so the mount goes first. Both are done
    // before m_dir is destroyed, which removes the folder the image and the first mount point lie
    // in.
    unmount();
    detach();
}

void MountedImage::detach()
{
    if (!m_loopDevice.isEmpty())
        run("losetup", {"-d", m_loopDevice});
    m_loopDevice.clear();
}

bool inOwnMountNamespace()
{
    // Unset and empty both mean the outer run; the "1" set below keeps the inner run from starting
    // another.
    return !qEnvironmentVariableIsEmpty("BLURBWISE_TEST_OWN_MOUNTS");
}

void runInOwnMountNamespace()
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting an image needs root";
    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("BLURBWISE_TEST_OWN_MOUNTS", "1");
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    // Private propagation keeps the inner run's mounts from reaching the outer namespace. The
    // filter picks the calling test alone, such as PortableStore.ANewStoreCanBeMadeOnFat.
    inner.start("unshare",
        {"--mount", "--propagation", "private", QCoreApplication::applicationFilePath(),
            QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    const bool ended = inner.waitForFinished(180000);
    const QByteArray said = inner.readAll();
    if (!ended)
        inner.kill();
    ASSERT_TRUE(ended) << "the run in its own mount namespace did not end: " << said.toStdString();
    // Without gtest's RUN line the test never began, so the failure is unshare's and not the
    // test's.
    if (inner.exitCode() != 0 && !said.contains("[ RUN      ]"))
        GTEST_SKIP() << "no mount namespace of its own here: " << said.toStdString();
    // A skipped test leaves gtest's exit code at 0, so the skip has to be read from the output.
    if (said.contains("[  SKIPPED ]"))
        GTEST_SKIP() << said.toStdString();
    EXPECT_EQ(inner.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains("[       OK ]")) << said.toStdString();
}

} // namespace bw::test
