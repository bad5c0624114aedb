#include "ShowFinder.h"

namespace bw {

// The finder window is not built yet; the browser's commands that show it do nothing until then.
void ShowFinderWindow() { }

} // namespace bw
