#pragma once

#include "platform/ShellOpen.h"

#include <vector>

namespace bw::test {

// A ShellOpener that starts nothing: it records the paths and answers with a set code. While it
// lives it is the active opener.
class FakeShellOpener final : public ShellOpener {
public:
    FakeShellOpener();
    ~FakeShellOpener() override;

    int result = Started;
    bool editorStarts = true;
    std::vector<QByteArray> opened;
    std::vector<QByteArray> edited;

    int open(const QByteArray& path) override;
    bool openInTextEditor(const QByteArray& path) override;
};

} // namespace bw::test
