#pragma once

namespace bw {

// Shows the finder window, modeless and without an owner, creating it when it is not open.
void ShowFinderWindow();

} // namespace bw
