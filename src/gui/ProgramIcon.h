#pragma once

#include <QIcon>

namespace bw {

// The program's picture: a white letter i on a navy disc. Used for the window icons and the
// browser's options picture.
QIcon programIcon();

} // namespace bw
