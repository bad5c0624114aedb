#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>

namespace bw::test {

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

    explicit MountedImage(const Kind& kind);
    ~MountedImage();
    MountedImage(const MountedImage&) = delete;
    MountedImage& operator=(const MountedImage&) = delete;

    // Why nothing is mounted, or empty when it is.
    const QString& whyNot() const { return m_why; }
    const QString& path() const { return m_mountPoint; }
    // Unmounts it and mounts it again at `point` (made when missing), read-only when asked, as a
    // stick plugged into another machine or write-protected; false, with whyNot() saying why, when
    // that fails.
    bool remountAt(const QString& point, bool readOnly = false);

private:
    // Why it cannot be mounted at `point` with the kernel's driver or through FUSE, or empty.
    QString mountAt(const QString& point, bool readOnly);
    void unmount();
    void detach();

    Kind m_kind;
    QTemporaryDir m_dir;
    QString m_image;
    QString m_mountPoint;
    QString m_loopDevice;
    QString m_why;
    std::pair<QString, QStringList> m_unmount;
};

// A stick with notes on it would be offered by any window that starts meanwhile (another test's),
// so a test that mounts one runs again in a mount namespace of its own, where only it sees the
// stick: the test goes on when inOwnMountNamespace() says it is that run, and otherwise calls
// runInOwnMountNamespace(), which reports how that run ended (or skips, saying why).
bool inOwnMountNamespace();
void runInOwnMountNamespace();

} // namespace bw::test
