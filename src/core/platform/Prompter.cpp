#include "Prompter.h"

#include <cstdio>
#include <cstdlib>

namespace bw {

namespace {

class NoPrompter final : public Prompter {
public:
    int msgBox(const QString&, int, const QString&) override { missing(); }
    QString inputBox(const QString&, const QString&, const QString&) override { missing(); }

private:
    [[noreturn]] static void missing()
    {
        std::fputs("blurbwise: no prompter installed\n", stderr);
        std::abort();
    }
};

} // namespace

template <> Prompter& Seam<Prompter>::fallback()
{
    static NoPrompter none;
    return none;
}

QString applicationTitle()
{
    return QStringLiteral("Blurbwise");
}

} // namespace bw
