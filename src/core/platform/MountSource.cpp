#include "MountSource.h"

#include "FileOps.h"
#include "MountTable.h"

namespace bw {

namespace {

class SystemMounts final : public MountSource {
public:
    std::shared_ptr<const MountTable> table() override { return MountTable::current(); }
    std::vector<QByteArray> mountPoints() override
    {
        const std::optional<QByteArray> text = readRegularFile(QByteArrayLiteral("/proc/self/mountinfo"), 16 << 20);
        if (!text)
            return MountSource::mountPoints();
        return MountTable::mountPointsOf(*text);
    }
};

} // namespace

std::vector<QByteArray> MountSource::mountPoints()
{
    std::vector<QByteArray> points;
    for (const MountTable::Mount& m : table()->mounts())
        points.push_back(m.mountPoint);
    return points;
}

template <> MountSource& Seam<MountSource>::fallback()
{
    static SystemMounts mounts;
    return mounts;
}

} // namespace bw
