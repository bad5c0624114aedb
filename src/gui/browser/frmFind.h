#pragma once

#include "exchange/CsvFileDialog.h"

#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace bw {

class ListView;
class PictureBox;
class SyncSchedule;

// The main window: searches and lists the descriptions, and works on the listed ones. It reads and
// changes the store through rsDescriptions and dbDescriptions, which must be open while it lives.
// Closing it closes the store and ends the program.
class frmFind : public QWidget {
    Q_OBJECT
public:
    explicit frmFind(QWidget* parent = nullptr);
    ~frmFind() override;

    // Shows the window centred, lets it paint, then finishes loading.
    void Form_Load();
    // The title, " - (", the number of listed rows, ")".
    void setCountCaption();

    // Where readme.txt is looked for: the program folder unless a test says otherwise.
    void setProgramFolder(const QString& folder) { m_programFolder = folder; }

    QLabel* lblFind;
    QLineEdit* txtWords;
    QLabel* lblHelp;
    QPushButton* cmdSearch;
    QPushButton* cmdChange;
    PictureBox* imgOptions;
    ListView* lstFound;
    QMenu* mnuOptions;
    QAction* mnuOptionsFind;
    QAction* mnuOptionsImport;
    QAction* mnuOptionsImportComments;
    QAction* mnuOptionsImportDrive;
    QAction* mnuOptionsExport;
    QAction* mnuOptionsCompact;
    QAction* mnuOptionsMissing;
    QAction* mnuOptionsChanged;
    QAction* mnuOptionsHistory;
    QAction* mnuOptionsDeleted;
    QAction* mnuOptionsSync;
    QAction* mnuOptionsReadme;
    QAction* mnuOptionsAbout;
    // The commands of the current row, for the keyboard's menu keys and a right click on a row.
    QMenu* mnuRow;
    QAction* mnuRowOpen;
    QAction* mnuRowModify;
    QAction* mnuRowRename;
    QAction* mnuRowDelete;
    QAction* mnuRowCopyPath;
    QAction* mnuRowFind;
    QAction* mnuRowHistory;

public slots:
    void Form_Resize();
    void Form_Unload();
    void txtWords_Change();
    void txtWords_GotFocus();
    void cmdSearch_Click();
    void cmdChange_Click();
    void lstFound_KeyDown(int keyCode, int shift);
    void lstFound_AfterLabelEdit(qsizetype index, const QString& newString, bool* cancel);
    void lstFound_ColumnClick(int column);
    void lstFound_DblClick();
    void lstFound_RowMenu(const QPoint& globalPos);
    void mnuRowCopyPath_Click();
    void mnuRowFind_Click();
    void imgOptions_MouseDown(int button, int shift, int x, int y);
    void mnuOptionsFind_Click();
    void mnuOptionsImport_Click();
    void mnuOptionsImportComments_Click();
    void mnuOptionsImportDrive_Click();
    // Once the window is up: each mounted drive whose descript.ion files bring notes that the store
    // lacks is named once, with the offer to import them.
    void offerDriveNotes();
    // Imports the descript.ion notes at or below `folder` under the copies' rule (a conflict keeps
    // both texts and waits in Changed Elsewhere), and says what came in, each conflict named.
    void importDriveNotes(const QString& folder);
    void mnuOptionsExport_Click();
    void mnuOptionsCompact_Click();
    void mnuOptionsMissing_Click();
    void mnuOptionsChanged_Click();
    void mnuOptionsHistory_Click();
    void mnuOptionsDeleted_Click();
    void mnuOptionsSync_Click();
    void mnuOptionsReadme_Click();
    void mnuOptionsAbout_Click();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void deleteSelectedRows();
    // The row's key is no longer stored: another window or copy of the program has deleted the
    // description or given it another key since the list was filled. Shows `refused` (what could
    // not be done) with why, and takes the row out, so that the list shows what the store holds.
    void rowChangedElsewhere(qsizetype row, const QString& refused);
    // Puts the current record of rsDescriptions into the row; returns the row's place, which a
    // sorted list may have moved.
    qsizetype showStoredRecord(qsizetype row);
    // The schedule of this window's syncs, made at the first need.
    SyncSchedule& syncSchedule();
    // The listed rows of keys that a sync wrote show them as they are now; a row whose
    // description another machine deleted goes.
    void showSyncedRows(const std::vector<QString>& keys);
    // The CSV commands' window-level values, set up at load.
    void setUpCsvDialog();

    // The record that the export's save dialog and the import's open dialog share, and the size of
    // its file-name buffer, which only a name too long for it enlarges, for as long as the window
    // lives.
    OpenFileName CsvDialog;
    int MaxFileNameLength = InitialMaxFileNameLength;

    QString m_programFolder;
    QSize m_frame;
    bool m_watchingExposure = false;
    // Started once the window has loaded, while sync is on (FolderSync.h).
    SyncSchedule* m_sync = nullptr;
};

} // namespace bw
