#pragma once

#include "platform/MountSource.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace bw::test {

// A mount table of the test's own, in the format of /proc/self/mountinfo, installed while it lives.
// A source named /dev/uuid-X is a device whose file system has the UUID X; one named
// /dev/label-L-size-N has no UUID, the label L and N bytes.
class FixedMounts final : public MountSource {
public:
    explicit FixedMounts(const QByteArray& mountInfo = {});
    ~FixedMounts() override;
    std::shared_ptr<const MountTable> table() override { return m_table; }

private:
    std::shared_ptr<const MountTable> m_table;
};

// One line of /proc/self/mountinfo: mount `id` of device 8:id at `point`, showing `root` of it.
QByteArray mountLine(int id, const QString& point, const char* type, const char* source, const char* root = "/");

// Stores `key` with `text` in the open store, with the identity it was given while its drive
// `volume` was mounted at `mountPoint` (the write's own look at the file finds nothing here).
void describeOnVolume(const QByteArray& volume, const QString& mountPoint, const QString& key, const QString& text);

} // namespace bw::test
