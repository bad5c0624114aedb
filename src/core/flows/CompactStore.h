#pragma once

namespace bw {

// The options menu's compaction, through the active WaitCursor and Prompter: closes the store,
// checks and compacts it in place under the hourglass, reopens it and says that it succeeded. A
// failure is shown in the error box and the store is reopened as it was; a store that cannot be
// reopened ends the program after the error box.
void CompactStore();

} // namespace bw
