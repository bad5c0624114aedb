#include "Prompter.h"

#include <cstdio>
#include <cstdlib>

namespace bw {

namespace {
Prompter* g_prompter = nullptr;
}

Prompter& activePrompter()
{
    if (!g_prompter) {
        std::fputs("blurbwise: no prompter installed\n", stderr);
        std::abort();
    }
    return *g_prompter;
}

void setActivePrompter(Prompter* prompter)
{
    g_prompter = prompter;
}

QString applicationTitle()
{
    return QStringLiteral("Blurbwise");
}

} // namespace bw
