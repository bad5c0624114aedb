#include "HardLinks.h"

#include <cerrno>
#include <unistd.h>

namespace bw {

namespace {

class SystemHardLinks final : public HardLinks {
public:
    int link(const QByteArray& from, const QByteArray& to) override
    {
        return ::link(from.constData(), to.constData()) == 0 ? 0 : errno;
    }
};

} // namespace

template <> HardLinks& Seam<HardLinks>::fallback()
{
    static SystemHardLinks system;
    return system;
}

bool hardLinksUnsupported(int err)
{
    // FAT and exFAT answer EPERM, others EOPNOTSUPP (== ENOTSUP here) or ENOSYS; EMLINK is a file
    // that has as many links as it may.
    return err == EPERM || err == ENOTSUP || err == ENOSYS || err == EMLINK;
}

} // namespace bw
