#pragma once

#include <functional>

namespace bw {

// The options menu's compaction, through the active WaitCursor and Prompter: closes the store,
// checks and compacts it in place under the hourglass, reopens it and says that it succeeded. A
// failure is shown in the error box and the store is reopened as it was; a store that cannot be
// reopened ends the program after the error box. `runAside` runs the compaction of the closed
// file to its end and rethrows what it threw: a window runs it on another thread while it goes on
// answering its events; without one it runs here.
using RunAside = std::function<void(const std::function<void()>& job)>;
void CompactStore(const RunAside& runAside = {});

} // namespace bw
