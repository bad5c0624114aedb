#pragma once

#include "Seam.h"

#include <QByteArray>
#include <QString>

namespace bw {

// Tells a folder on a network file system (or a FUSE one, whose locks may never reach the other
// machines that share its files) from a local one, by statfs. The fallback asks the kernel; tests
// install one that names a temporary folder a share, to follow the paths taken there without
// mounting one.
class StoreFileSystems : public Seam<StoreFileSystems> {
public:
    virtual ~StoreFileSystems() = default;
    // The kind of network file system that holds `folder` ("NFS", "SMB/CIFS", "FUSE, fuse.sshfs",
    // ...), or an empty text for a local one (FUSE on a block device, such as exFAT, is one) and
    // for a folder that cannot be looked at.
    virtual QString networkKind(const QByteArray& folder) = 0;
};

template <> StoreFileSystems& Seam<StoreFileSystems>::fallback();

// The name of a statfs f_type that SQLite's locks cannot be trusted on, or an empty text.
QString networkKindOfMagic(unsigned long magic);

} // namespace bw
