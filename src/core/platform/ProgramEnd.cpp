#include "ProgramEnd.h"

#include <cstdio>
#include <cstdlib>

namespace bw {

namespace {

// Without a desktop there is nothing to close before the exit.
class NothingBeforeExit final : public ProgramEnd {
public:
    void end(int) override { }
};

} // namespace

template <> ProgramEnd& Seam<ProgramEnd>::fallback()
{
    static NothingBeforeExit none;
    return none;
}

void endProgram(int status)
{
    ProgramEnd::current().end(status);
    std::fflush(nullptr);
    std::exit(status);
}

} // namespace bw
