#pragma once

#include <QIcon>

namespace bw {

// The program's picture: a white letter i on a navy disc, at every size the program carries. Used
// for the window icons and the browser's options picture; the desktop integration installs the
// same files for the application entry.
QIcon programIcon();

} // namespace bw
