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

private:
    void detach();

    QTemporaryDir m_dir;
    QString m_image;
    QString m_mountPoint;
    QString m_loopDevice;
    QString m_why;
    std::pair<QString, QStringList> m_unmount;
};

} // namespace bw::test
