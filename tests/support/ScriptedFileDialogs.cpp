#include "ScriptedFileDialogs.h"

#include <gtest/gtest.h>

namespace bw::test {

ScriptedFileDialogs::ScriptedFileDialogs()
{
    FileDialogs::install(this);
}

ScriptedFileDialogs::~ScriptedFileDialogs()
{
    FileDialogs::reset();
    EXPECT_TRUE(m_script.empty()) << m_script.size() << " scripted file dialog(s) were never shown";
}

ScriptedFileDialogs& ScriptedFileDialogs::choose(const QString& path)
{
    m_script.push_back({true, path, 0});
    return *this;
}

ScriptedFileDialogs& ScriptedFileDialogs::cancel()
{
    return fail(DialogCancelled);
}

ScriptedFileDialogs& ScriptedFileDialogs::fail(int code)
{
    m_script.push_back({false, QString(), code});
    return *this;
}

bool ScriptedFileDialogs::getSaveFileName(OpenFileName& dialog)
{
    return show(Kind::Save, dialog);
}

bool ScriptedFileDialogs::getOpenFileName(OpenFileName& dialog)
{
    return show(Kind::Open, dialog);
}

QString ScriptedFileDialogs::getExistingFolder(const QString& title, QObject* owner)
{
    OpenFileName dialog;
    dialog.title = title;
    dialog.owner = owner;
    m_calls.push_back({Kind::Folder, dialog});
    if (m_script.empty()) {
        ADD_FAILURE() << "unexpected folder dialog: " << title.toStdString();
        return QString();
    }
    const Step step = m_script.front();
    m_script.pop_front();
    return step.choose ? step.path : QString();
}

bool ScriptedFileDialogs::show(Kind kind, OpenFileName& dialog)
{
    m_calls.push_back({kind, dialog});
    EXPECT_EQ(dialog.file.size(), dialog.maxFile) << "the file buffer does not have the size the record gives";
    if (m_script.empty()) {
        ADD_FAILURE() << "unexpected file dialog: " << dialog.title.toStdString();
        m_error = DialogCancelled;
        return false;
    }
    const Step step = m_script.front();
    if (!step.choose) {
        m_script.pop_front();
        m_error = step.error;
        return false;
    }
    const int needed = int(step.path.size()) + 1;
    if (needed > dialog.maxFile) {
        m_error = FnErrBufferTooSmall;
        setRequiredFileBufferSize(dialog, needed);
        return false;
    }
    m_script.pop_front();
    m_error = 0;
    dialog.file = step.path + QChar(u'\0') + dialog.file.mid(needed);
    return true;
}

} // namespace bw::test
