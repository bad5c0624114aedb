#include "FakeShellOpener.h"

namespace bw::test {

FakeShellOpener::FakeShellOpener()
{
    ShellOpener::install(this);
}

FakeShellOpener::~FakeShellOpener()
{
    ShellOpener::reset();
}

int FakeShellOpener::open(const QByteArray& path)
{
    opened.push_back(path);
    return result;
}

bool FakeShellOpener::openInTextEditor(const QByteArray& path)
{
    edited.push_back(path);
    return editorStarts;
}

} // namespace bw::test
