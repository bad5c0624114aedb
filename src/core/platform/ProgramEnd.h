#pragma once

#include <functional>

namespace bw {

// Ends the program at once with the given exit status, without running any window's closing
// handlers, as a store that cannot be opened requires. Tests replace the handler with one that
// throws, so that the end can be observed in process.
[[noreturn]] void endProgram(int status);
void setProgramEndHandler(std::function<void(int)> handler);

} // namespace bw
