#pragma once

#include "platform/Prompter.h"

#include <QString>

#include <deque>
#include <functional>
#include <variant>
#include <vector>

namespace bw::test {

// A Prompter that answers from a script and records every call. While it lives it is the active
// prompter. A box that the script did not expect fails the test, and so does a script that was
// not used up by the time it is destroyed.
class ScriptedPrompter final : public Prompter {
public:
    enum class Kind { MsgBox, InputBox };
    struct Call {
        Kind kind;
        QString text; // the message, or the input box's prompt
        int flags = 0;
        QString title;
        QString defaultText;
    };

    ScriptedPrompter();
    ~ScriptedPrompter() override;

    // The next message box answers this (Prompter::Yes, ...).
    ScriptedPrompter& answer(int answer);
    // The next input box returns this text (empty: Cancel).
    ScriptedPrompter& type(const QString& text);
    // Runs before each box is answered, with the call; for looking at the program's state then.
    void onCall(std::function<void(const Call&)> hook) { m_hook = std::move(hook); }

    const std::vector<Call>& calls() const { return m_calls; }
    bool finished() const { return m_script.empty(); }

    int msgBox(const QString& text, int flags, const QString& title) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;

private:
    std::deque<std::variant<int, QString>> m_script;
    std::vector<Call> m_calls;
    std::function<void(const Call&)> m_hook;
};

// The text of the one error box, for comparing with a recorded call.
QString errorBoxText(int number, const QString& text);

} // namespace bw::test
