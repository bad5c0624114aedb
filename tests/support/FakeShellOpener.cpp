#include "FakeShellOpener.h"

namespace bw::test {

FakeShellOpener::FakeShellOpener()
{
    setActiveShellOpener(this);
}

FakeShellOpener::~FakeShellOpener()
{
    setActiveShellOpener(nullptr);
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
