#include "ProgramEnd.h"
#include "WaitCursor.h"

#include <cstdio>
#include <cstdlib>

namespace bw {

namespace {

class NoWaitCursor final : public WaitCursor {
public:
    void setWaiting(bool) override { }
};

class JustExit final : public ProgramEnd {
public:
    void end(int) override { }
};

} // namespace

template <> WaitCursor& Seam<WaitCursor>::fallback()
{
    static NoWaitCursor none;
    return none;
}

template <> ProgramEnd& Seam<ProgramEnd>::fallback()
{
    static JustExit none;
    return none;
}

void endProgram(int status)
{
    ProgramEnd::current().end(status);
    std::fflush(nullptr);
    std::exit(status);
}

} // namespace bw
