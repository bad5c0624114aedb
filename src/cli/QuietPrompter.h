#pragma once

#include "platform/Prompter.h"

namespace bw::cli {

// blurb asks nothing: a core routine that would show a box has its text printed on standard
// error, and the box's default button answers; an input box gets nothing typed.
class QuietPrompter final : public Prompter {
public:
    int msgBox(const QString& text, int flags, const QString& title) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
};

} // namespace bw::cli
