#pragma once

#include "platform/Prompter.h"

class QDialog;

namespace bw {

// Message boxes and input boxes as Qt dialogs, modal to the active window.
//
// Benchmark hook: when BLURBWISE_BENCH_CLOSE_FIRST_DIALOG=1 is set as the prompter is made, the
// first dialog it shows closes itself (as Esc would) as soon as it is on screen, so that bench/run
// can time the start-up to the first dialog. Every later dialog is left alone.
class QtPrompter final : public Prompter {
public:
    QtPrompter();
    int msgBox(const QString& text, int flags, const QString& title) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;

private:
    void closeWhenShownIfFirst(QDialog& dialog);
    bool m_closeFirstDialog = false;
};

} // namespace bw
