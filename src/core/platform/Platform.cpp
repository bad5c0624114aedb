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
NoWaitCursor g_noWaitCursor;
WaitCursor* g_waitCursor = &g_noWaitCursor;
std::function<void(int)> g_endHandler;
} // namespace

WaitCursor& activeWaitCursor()
{
    return *g_waitCursor;
}

void setActiveWaitCursor(WaitCursor* cursor)
{
    g_waitCursor = cursor ? cursor : &g_noWaitCursor;
}

void endProgram(int status)
{
    if (g_endHandler)
        g_endHandler(status);
    std::fflush(nullptr);
    std::exit(status);
}

void setProgramEndHandler(std::function<void(int)> handler)
{
    g_endHandler = std::move(handler);
}

} // namespace bw
