#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

namespace bw::test {

ScriptedPrompter::ScriptedPrompter()
{
    Prompter::install(this);
}

ScriptedPrompter::~ScriptedPrompter()
{
    Prompter::reset();
    EXPECT_TRUE(m_script.empty()) << m_script.size() << " scripted answer(s) were never asked for";
}

ScriptedPrompter& ScriptedPrompter::answer(int answer)
{
    m_script.emplace_back(answer);
    return *this;
}

ScriptedPrompter& ScriptedPrompter::type(const QString& text)
{
    m_script.emplace_back(text);
    return *this;
}

int ScriptedPrompter::msgBox(const QString& text, int flags, const QString& title)
{
    m_calls.push_back({Kind::MsgBox, text, flags, title, {}});
    if (m_hook)
        m_hook(m_calls.back());
    if (m_script.empty() || !std::holds_alternative<int>(m_script.front())) {
        ADD_FAILURE() << "unexpected message box: " << text.toStdString() << " [" << title.toStdString() << "]";
        return Cancel;
    }
    int a = std::get<int>(m_script.front());
    m_script.pop_front();
    return a;
}

QString ScriptedPrompter::inputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    m_calls.push_back({Kind::InputBox, prompt, 0, title, defaultText});
    if (m_hook)
        m_hook(m_calls.back());
    if (m_script.empty() || !std::holds_alternative<QString>(m_script.front())) {
        ADD_FAILURE() << "unexpected input box: " << prompt.toStdString() << " [" << title.toStdString() << "]";
        return QString();
    }
    QString t = std::get<QString>(m_script.front());
    m_script.pop_front();
    return t;
}

QString errorBoxText(int number, const QString& text)
{
    return QStringLiteral("Error Number: %1\rError Description: %2\r\r"
                          "I'm sorry for any inconvenience this may have caused for you.")
        .arg(number)
        .arg(text);
}

} // namespace bw::test
