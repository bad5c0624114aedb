#include "ShellOpen.h"

#include <QFile>

namespace bw {

namespace {
class NoShellOpener final : public ShellOpener {
public:
    int open(const QByteArray&) override { return CouldNotStart; }
    bool openInTextEditor(const QByteArray&) override { return false; }
};
NoShellOpener g_noShellOpener;
ShellOpener* g_shellOpener = &g_noShellOpener;
} // namespace

ShellOpener& activeShellOpener()
{
    return *g_shellOpener;
}

void setActiveShellOpener(ShellOpener* opener)
{
    g_shellOpener = opener ? opener : &g_noShellOpener;
}

int shellOpen(const QString& path)
{
    return shellOpen(QFile::encodeName(path));
}

int shellOpen(const QByteArray& path)
{
    return g_shellOpener->open(path);
}

bool openInTextEditor(const QString& path)
{
    return openInTextEditor(QFile::encodeName(path));
}

bool openInTextEditor(const QByteArray& path)
{
    return g_shellOpener->openInTextEditor(path);
}

QString couldNotOpenText(const QString& path)
{
    return QStringLiteral("I'm sorry, but %1 could not be opened.").arg(path);
}

} // namespace bw
