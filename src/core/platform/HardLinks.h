#pragma once

#include "Seam.h"

#include <QByteArray>

namespace bw {

// Makes hard links. The fallback is link(2); tests install one that refuses, as FAT, exFAT and
// some FUSE file systems do, to follow the paths taken there without mounting one.
class HardLinks : public Seam<HardLinks> {
public:
    virtual ~HardLinks() = default;
    // Links `to` to the file at `from`; never replaces an existing `to`. Returns 0 or an errno
    // value (EEXIST when `to` exists).
    virtual int link(const QByteArray& from, const QByteArray& to) = 0;
};

template <> HardLinks& Seam<HardLinks>::fallback();

// Whether a link() error says that the file system makes no hard links at all, rather than that
// this one cannot be made.
bool hardLinksUnsupported(int err);

} // namespace bw
