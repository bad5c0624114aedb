#include "MountedImage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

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
    if (!p.waitForFinished(60000))
        return {false, program + QStringLiteral(": ") + p.errorString()};
    return {p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, QString::fromLocal8Bit(p.readAll())};
}

} // namespace

MountedImage::MountedImage(const Kind& kind)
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

MountedImage::~MountedImage()
{
    if (!m_unmount.first.isEmpty())
        run(m_unmount.first, m_unmount.second);
    detach();
}

void MountedImage::detach()
{
    if (!m_loopDevice.isEmpty())
        run("losetup", {"-d", m_loopDevice});
    m_loopDevice.clear();
}

} // namespace bw::test
