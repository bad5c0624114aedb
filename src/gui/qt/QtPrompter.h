#pragma once

#include "platform/Prompter.h"

namespace bw {

// Message boxes and input boxes as Qt dialogs, modal to the active window.
class QtPrompter final : public Prompter {
public:
    int msgBox(const QString& text, int flags, const QString& title) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
};

} // namespace bw
