// A portable store on a stick, the first place the README names: FAT and exFAT make no hard
// links, and a new store there ended with "Operation not permitted" because it was published
// with one. Each file system is mounted for real, from an image of its own, with the kernel's
// driver where there is one and else through FUSE; where neither can be mounted here (no root, no
// tools, no FUSE), the test says why it is skipped.
#include "Blurb.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace bw::test;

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
    if (!p.waitForFinished(60000))
        return {false, program + QStringLiteral(": ") + p.errorString()};
    return {p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, QString::fromLocal8Bit(p.readAll())};
}

// A file system image mounted at a folder of its own for the lifetime of the object.
class MountedImage {
public:
    struct Kind {
        const char* mkfs;
        const char* kernelType;
        // The FUSE driver and whether it wants a block device rather than the image.
        const char* fuse;
        bool fuseWantsDevice;
    };

    explicit MountedImage(const Kind& kind)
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
        m_mountPoint = m_dir.filePath("mnt");
        QDir().mkpath(m_mountPoint);
        QFile image(m_image);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(32 << 20)) {
            m_why = QStringLiteral("cannot make the image");
            return;
        }
        image.close();
        if (const Run made = run(mkfs, {m_image}); !made.ok) {
            m_why = QStringLiteral("%1 failed: %2").arg(kind.mkfs, made.output);
            return;
        }
        const Run kernel = run("mount", {"-t", kind.kernelType, "-o", "loop", m_image, m_mountPoint});
        if (kernel.ok) {
            m_unmount = {"umount", {m_mountPoint}};
            return;
        }
        const QString fuse = QStandardPaths::findExecutable(kind.fuse, {"/usr/sbin", "/sbin", "/usr/bin"});
        if (fuse.isEmpty() || !QFile::exists("/dev/fuse")) {
            m_why = QStringLiteral("the kernel cannot mount %1 (%2) and %3 or /dev/fuse is missing")
                        .arg(kind.kernelType, kernel.output.trimmed(), kind.fuse);
            return;
        }
        QString source = m_image;
        if (kind.fuseWantsDevice) {
            const Run attached = run("losetup", {"-f", "--show", m_image});
            if (!attached.ok) {
                m_why = QStringLiteral("no loop device for %1: %2").arg(kind.fuse, attached.output);
                return;
            }
            m_loopDevice = attached.output.trimmed();
            source = m_loopDevice;
        }
        const QStringList options = kind.fuseWantsDevice ? QStringList{} : QStringList{"-o", "rw+"};
        if (const Run mounted = run(fuse, options + QStringList{source, m_mountPoint}); !mounted.ok) {
            m_why = QStringLiteral("neither the kernel nor %1 can mount it here: %2").arg(kind.fuse, mounted.output);
            detach();
            return;
        }
        m_unmount = {"fusermount", {"-u", m_mountPoint}};
    }
    ~MountedImage()
    {
        if (!m_unmount.first.isEmpty())
            run(m_unmount.first, m_unmount.second);
        detach();
    }

    // Why nothing is mounted, or empty when it is.
    const QString& whyNot() const { return m_why; }
    const QString& path() const { return m_mountPoint; }

private:
    void detach()
    {
        if (!m_loopDevice.isEmpty())
            run("losetup", {"-d", m_loopDevice});
        m_loopDevice.clear();
    }

    QTemporaryDir m_dir;
    QString m_image;
    QString m_mountPoint;
    QString m_loopDevice;
    QString m_why;
    std::pair<QString, QStringList> m_unmount;
};

void storeOnTheStickWorks(const MountedImage& stick)
{
    const BlurbSetup setup{stick.path(), stick.path(), {}};
    const QByteArray notes = QFile::encodeName(stick.path() + "/notes.txt");
    BlurbRun set = runBlurb(setup, {"set", notes, "on the stick"});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    EXPECT_EQ(runBlurb(setup, {"get", notes}).out, "on the stick\n");
    // Nothing but the store and its machine id is left there: no temporary, no placeholder.
    EXPECT_EQ(QDir(stick.path()).entryList(QDir::Files), (QStringList{"Blurbase.machine-id", "Blurbase.mdb"}));
    set = runBlurb(setup, {"set", QFile::encodeName(stick.path() + "/other.txt"), "second"});
    EXPECT_EQ(set.exitCode, 0) << set.err.toStdString();
    EXPECT_EQ(readRows(stick.path() + "/Blurbase.mdb").size(), 2u);
}

} // namespace

TEST(PortableStore, ANewStoreCanBeMadeOnFat)
{
    const MountedImage stick({"mkfs.vfat", "vfat", "fusefat", false});
    if (!stick.whyNot().isEmpty())
        GTEST_SKIP() << stick.whyNot().toStdString();
    storeOnTheStickWorks(stick);
}

TEST(PortableStore, ANewStoreCanBeMadeOnExfat)
{
    const MountedImage stick({"mkfs.exfat", "exfat", "mount.exfat-fuse", true});
    if (!stick.whyNot().isEmpty())
        GTEST_SKIP() << stick.whyNot().toStdString();
    storeOnTheStickWorks(stick);
}
