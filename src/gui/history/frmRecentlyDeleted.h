#pragma once

#include "store/DescriptionWrites.h"
#include "store/Revisions.h"

#include <QDialog>

#include <vector>

class QPushButton;
class QTreeWidget;

namespace bw {

// The descriptions that were deleted and can still be brought back, newest first. Restore brings
// back the selected ones, each with its text, its date and (through the mirror) its file's comment;
// they leave the list. restoredKeys() lists what came back, for the browser's list. Works on
// dbDescriptions, which must be open; window thread only.
class frmRecentlyDeleted : public QDialog {
    Q_OBJECT
public:
    explicit frmRecentlyDeleted(QWidget* parent = nullptr);

    const std::vector<Restored>& restoredKeys() const { return m_restored; }

    QTreeWidget* lstDeleted;
    QPushButton* cmdRestore;
    QPushButton* cmdClose;

    enum Column { FileNameColumn, DescriptionColumn, DeletedColumn };

public slots:
    void cmdRestore_Click();

private:
    void listDeleted();
    std::vector<Restored> m_restored;
};

} // namespace bw
