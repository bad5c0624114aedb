#pragma once

#include "platform/FileDialogs.h"

namespace bw {

// The save and open dialogs as QFileDialog, modal to the record's owner window. Qt has no fixed
// file buffer, so a long name never fails with FnErrBufferTooSmall; the only failure is Cancel.
class QtFileDialogs final : public FileDialogs {
public:
    bool getSaveFileName(OpenFileName& dialog) override;
    bool getOpenFileName(OpenFileName& dialog) override;
    int commDlgExtendedError() override { return DialogCancelled; }
    QString getExistingFolder(const QString& title, QObject* owner) override;

private:
    bool show(OpenFileName& dialog, bool save);
};

} // namespace bw
