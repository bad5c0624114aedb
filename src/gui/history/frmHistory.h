#pragma once

#include "store/DescriptionWrites.h"
#include "store/Revisions.h"

#include <QDialog>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace bw {

// The revisions of one description, newest first: when, from which machine, what changed and the
// text. Restore brings back the text of the selected revision as a new revision, and the window
// closes accepted; restored() then says what the description is now. Works on dbDescriptions,
// which must be open; window thread only.
class frmHistory : public QDialog {
    Q_OBJECT
public:
    explicit frmHistory(const QString& key, QWidget* parent = nullptr);

    // Whether the key has any history to show.
    bool hasHistory() const { return !m_revisions.empty(); }
    const std::optional<Restored>& restored() const { return m_restored; }

    QLabel* lblKey;
    QTreeWidget* lstRevisions;
    QPushButton* cmdRestore;
    QPushButton* cmdClose;

    enum Column { TimeColumn, OriginColumn, ChangeColumn, DescriptionColumn };

public slots:
    void cmdRestore_Click();

private:
    std::vector<Revision> m_revisions;
    std::optional<Restored> m_restored;
};

} // namespace bw
