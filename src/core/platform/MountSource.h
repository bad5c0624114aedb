#pragma once

#include "Seam.h"

#include <QByteArray>

#include <memory>
#include <vector>

namespace bw {

class MountTable;

// Where the statuses of described files and the relink search learn what is mounted. The
// fallback is this process's table (MountTable::current()); tests install a table of their own, so
// that what they find does not depend on the machine's mounts: a chroot or a container may list
// none of the file systems its paths are on.
class MountSource : public Seam<MountSource> {
public:
    virtual ~MountSource() = default;
    virtual std::shared_ptr<const MountTable> table() = 0;
    // The mount points of the table, in its order. The system's are read without asking each file
    // system what it is: for a caller that only needs to know whether a path is below a mount.
    virtual std::vector<QByteArray> mountPoints();
};

template <> MountSource& Seam<MountSource>::fallback();

} // namespace bw
