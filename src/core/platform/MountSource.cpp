#include "MountSource.h"

#include "MountTable.h"

namespace bw {

namespace {

class SystemMounts final : public MountSource {
public:
    std::shared_ptr<const MountTable> table() override { return MountTable::current(); }
};

} // namespace

template <> MountSource& Seam<MountSource>::fallback()
{
    static SystemMounts mounts;
    return mounts;
}

} // namespace bw
