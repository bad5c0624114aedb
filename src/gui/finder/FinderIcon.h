#pragma once

#include <QIcon>

namespace bw {

// The finder window's own icon: a yellow folder under a magnifying glass, drawn at the sizes a
// desktop asks for.
QIcon finderIcon();

} // namespace bw
