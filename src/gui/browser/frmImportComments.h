#pragma once

#include "comments/CommentImport.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace bw {

// The progress of an import of the files' comments: the folder being searched, the number of
// comments found, and Stop. It is modal to its owner while run() walks on the window thread,
// letting the window's events run between entries, so nothing freezes and Stop is heard at once.
// Closing it stops the walk as Stop does; what was found until then is imported.
class frmImportComments : public QDialog {
    Q_OBJECT
public:
    explicit frmImportComments(QWidget* owner);

    // Walks folder and imports what it finds; store errors are AppError.
    CommentImportResult run(const QString& folder);

    QLabel* lblProgress;
    QLabel* lblFound;
    QPushButton* cmdStop;

public slots:
    void cmdStop_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void showSearching(const QString& folder);

    bool m_stopRequested = false;
};

} // namespace bw
