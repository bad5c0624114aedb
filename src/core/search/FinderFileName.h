#pragma once

#include <QString>

namespace bw {

// A bare file name handed from the browser to the finder: set by the browser, read and emptied
// by the finder when it is activated. Empty at start.
extern QString FinderFileName;

} // namespace bw
