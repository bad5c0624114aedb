#include "ShellOpen.h"

#include <QFile>

namespace bw {

namespace {
class NoShellOpener final : public ShellOpener {
public:
    int open(const QByteArray&) override { return CouldNotStart; }
    bool openInTextEditor(const QByteArray&) override { return false; }
};
} // namespace

template <> ShellOpener& Seam<ShellOpener>::fallback()
{
    static NoShellOpener none;
    return none;
}

int shellOpen(const QString& path)
{
    return shellOpen(QFile::encodeName(path));
}

int shellOpen(const QByteArray& path)
{
    return ShellOpener::current().open(path);
}

bool openInTextEditor(const QString& path)
{
    return openInTextEditor(QFile::encodeName(path));
}

bool openInTextEditor(const QByteArray& path)
{
    return ShellOpener::current().openInTextEditor(path);
}

QString couldNotOpenText(const QString& path)
{
    return QStringLiteral("I'm sorry, but %1 could not be opened.").arg(path);
}

} // namespace bw
