#pragma once

#include "missing/MissingFilesModel.h"

#include <QWidget>

#include <vector>

class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QTreeView;

namespace bw {

// The window of descriptions whose files are gone: those missing, with where the search found
// them, and apart from them those on drives that are not connected. It lists the statuses when it
// loads; "Search" looks for the missing ones with the finder's habits (the window stays live,
// "Stop" or closing ends the walk at the next entry); the apply buttons re-key, in one transaction,
// every certain proposal or the ones ticked; Delete removes the selected descriptions after the
// usual question. Nothing is re-keyed without a click. Works on dbDescriptions and rsDescriptions,
// which must be open while it lives; window thread only.
class frmMissingFiles : public QWidget {
    Q_OBJECT
public:
    explicit frmMissingFiles(QWidget* parent = nullptr);
    ~frmMissingFiles() override;

    // Shows the window and lists the statuses.
    void Form_Load();
    bool isClosed() const { return m_closed; }
    bool isSearching() const { return m_searching; }

    QLabel* lblMissing;
    QTreeView* lstMissing;
    QLabel* lblOffline;
    QTreeView* lstOffline;
    QLabel* lblProgress;
    QPushButton* cmdSearch;
    QPushButton* cmdStop;
    QPushButton* cmdApplyCertain;
    QPushButton* cmdApplyTicked;
    QPushButton* cmdDelete;
    QMenu* mnuRow;
    QAction* mnuRowDelete;
    QAction* mnuRowCopyPath;

    // The columns of lstMissing; lstOffline has the first three.
    using enum MissingFilesModel::Column;

public slots:
    void cmdSearch_Click();
    void cmdStop_Click();
    void cmdApplyCertain_Click();
    void cmdApplyTicked_Click();
    void cmdDelete_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape stops a running search, and otherwise closes the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void listStatuses();
    void showCounts();
    void setIdle(bool idle);
    void apply(bool certainOnly);
    // Whether any proposal or place is ticked: "Apply Ticked" is enabled only then.
    bool anyTicked() const;
    void afterRowsChanged();
    // The commands of the selected rows of a list, for the menu keys and a right click.
    void showRowMenu(QTreeView* list, const QPoint& globalPos);
    static MissingFilesModel* rowsOf(QTreeView* list);
    // The places of a list's selected rows, in order; the places under a row are not its rows.
    static std::vector<size_t> selectedRows(QTreeView* list);

    // A list sorts by a click on a header, Space or Enter on it, or Ctrl and the column's number,
    // as the other lists do: nothing on an empty list; otherwise by that column (0-based),
    // ascending, or reversed when it already was the key. A list filled again keeps its order.
    void sortOnColumnClick(QTreeView* list, int column);

    MissingFilesModel* m_missing;
    MissingFilesModel* m_offline;
    bool m_stopRequested = false;
    bool m_searching = false;
    bool m_closed = false;
};

// Shows the window, modeless and without an owner, creating it when it is not open.
void showMissingFilesWindow();

} // namespace bw
