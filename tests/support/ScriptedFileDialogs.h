#pragma once

#include "platform/FileDialogs.h"

#include <QString>

#include <deque>
#include <vector>

namespace bw::test {

// FileDialogs that answer from a script and record every showing. While it lives it is the active
// FileDialogs. A dialog the script did not expect fails the test, and so does a script that was not
// used up by the time it is destroyed.
//
// Like the classic dialog, a chosen path that does not fit the record's buffer (with its NUL) fails
// with FnErrBufferTooSmall and the size it needs; the path stays next in the script, so the next
// showing with a large enough buffer returns it.
class ScriptedFileDialogs final : public FileDialogs {
public:
    enum class Kind { Save, Open, Folder };
    struct Call {
        Kind kind;
        OpenFileName dialog; // the record as the dialog was shown with it
    };

    ScriptedFileDialogs();
    ~ScriptedFileDialogs() override;

    ScriptedFileDialogs& choose(const QString& path);
    ScriptedFileDialogs& cancel();
    // The next dialog fails with this extended error code.
    ScriptedFileDialogs& fail(int code);

    const std::vector<Call>& calls() const { return m_calls; }
    bool finished() const { return m_script.empty(); }

    bool getSaveFileName(OpenFileName& dialog) override;
    bool getOpenFileName(OpenFileName& dialog) override;
    int commDlgExtendedError() override { return m_error; }
    // Answers from the same script: a chosen path, or empty for a cancel or failure.
    QString getExistingFolder(const QString& title, QObject* owner) override;

private:
    struct Step {
        bool choose;
        QString path;
        int error;
    };
    bool show(Kind kind, OpenFileName& dialog);

    std::deque<Step> m_script;
    std::vector<Call> m_calls;
    int m_error = 0;
};

} // namespace bw::test
