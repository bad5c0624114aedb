#pragma once

#include "relink/FileStatus.h"
#include "relink/RelinkSearch.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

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
    QTreeWidget* lstMissing;
    QLabel* lblOffline;
    QTreeWidget* lstOffline;
    QLabel* lblProgress;
    QPushButton* cmdSearch;
    QPushButton* cmdStop;
    QPushButton* cmdApplyCertain;
    QPushButton* cmdApplyTicked;
    QPushButton* cmdDelete;
    QMenu* mnuRow;
    QAction* mnuRowDelete;
    QAction* mnuRowCopyPath;

    // The columns of lstMissing.
    enum Column { FileNameColumn, DescriptionColumn, LastSeenColumn, FoundAtColumn, ConfidenceColumn, NoteColumn };

    // What Last Seen shows of a file, as the store last saw it.
    struct Seen {
        qint64 modifiedNs = 0;
        qint64 size = 0;
        bool folder = false;
    };
    static std::optional<Seen> seenOf(const std::optional<FileIdentity>& id);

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
    // One row of lstMissing: a missing description, or what a proposal re-keys.
    struct Entry {
        QString key;
        QString description;
        std::optional<Seen> lastSeen;
        QStringList keys; // the descriptions it stands for
        // Held apart from the row: most rows have none, and a row is one of many thousands.
        std::shared_ptr<RelinkProposal> proposal;
        QString note;
        // Without a proposal: the search stopped before it had looked where this one could be; or
        // what it proposed was no longer so when it was to be applied.
        bool notSearched = false;
        bool changed = false;
    };
    void listStatuses();
    void showEntries();
    void showOffline();
    void setIdle(bool idle);
    void showCounts();
    void apply(bool certainOnly);
    void lstMissing_ItemChanged(QTreeWidgetItem* item, int column);
    // Whether any proposal or place is ticked: "Apply Ticked" is enabled only then.
    bool anyTicked() const;
    // The commands of the selected rows of a list, for the menu keys and a right click.
    void showRowMenu(QTreeWidget* list, const QPoint& globalPos);

    // How a list is sorted: by a click on a header, Space or Enter on it, or Ctrl and the column's
    // number, as in the other lists. A list filled again keeps its order.
    struct ListSort {
        bool sorted = false;
        int column = 0;
        Qt::SortOrder order = Qt::AscendingOrder;
    };
    ListSort& sortOf(QTreeWidget* list) { return list == lstMissing ? m_missingSort : m_offlineSort; }
    // Nothing on an empty list; otherwise by that column (0-based), ascending, or reversed when it
    // already was the key.
    void sortOnColumnClick(QTreeWidget* list, int column);
    void applySort(QTreeWidget* list);

    std::vector<DescribedFile> m_missing;
    std::vector<DescribedFile> m_offline;
    std::vector<Entry> m_entries;
    ListSort m_missingSort;
    ListSort m_offlineSort;
    bool m_stopRequested = false;
    bool m_searching = false;
    bool m_closed = false;
    bool m_searched = false;
};

// Shows the window, modeless and without an owner, creating it when it is not open.
void showMissingFilesWindow();

} // namespace bw
