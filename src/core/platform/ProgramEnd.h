#pragma once

#include "Seam.h"

namespace bw {

// What runs when the program ends at once. The fallback does nothing; tests install one that
// throws, so that the end can be observed in process.
class ProgramEnd : public Seam<ProgramEnd> {
public:
    virtual ~ProgramEnd() = default;
    virtual void end(int status) = 0;
};

template <> ProgramEnd& Seam<ProgramEnd>::fallback();

// Ends the program at once with the given exit status, without running any window's closing
// handlers, as a store that cannot be opened requires: ProgramEnd::current().end(status), then the
// C streams are flushed and the process exits.
[[noreturn]] void endProgram(int status);

} // namespace bw
