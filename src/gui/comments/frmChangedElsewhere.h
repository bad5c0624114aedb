#pragma once

#include "store/Copies.h"

#include <QDialog>
#include <QStringList>

class QPushButton;
class QTreeWidget;

namespace bw {

// The copies of descriptions that another program changed (a file's comment, a descript.ion
// line), each with both texts, and the user's choice for the selected ones: Keep Ours writes the
// description over the copy, Take Theirs makes the copy's text the description, Edit makes a typed
// text both. A choice leaves the list once every copy holds its text. changedKeys() lists the
// descriptions that changed, for the browser's list. Works on dbDescriptions, which must be open;
// window thread only.
class frmChangedElsewhere : public QDialog {
    Q_OBJECT
public:
    explicit frmChangedElsewhere(QWidget* parent = nullptr);

    const QStringList& changedKeys() const { return m_changed; }

    QTreeWidget* lstChanged;
    QPushButton* cmdKeepOurs;
    QPushButton* cmdTakeTheirs;
    QPushButton* cmdEdit;
    QPushButton* cmdClose;

    enum Column { FileNameColumn, CopyColumn, DescriptionColumn, FoundColumn };

public slots:
    void cmdKeepOurs_Click();
    void cmdTakeTheirs_Click();
    void cmdEdit_Click();

private:
    enum class Choice { Ours, Theirs, Edited };
    void choose(Choice choice);
    void listChanged();
    std::vector<ChangedCopy> m_copies;
    QStringList m_changed;
};

} // namespace bw
