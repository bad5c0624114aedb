#pragma once

#include <QString>

namespace bw {

// A bare file name handed from the browser to the finder: set by the browser, read and emptied
// by the finder when it is activated. Empty at start.
extern QString FinderFileName;

// Shows the finder window, modeless and without an owner, creating it when it is not open.
void showFinderWindow();

} // namespace bw
