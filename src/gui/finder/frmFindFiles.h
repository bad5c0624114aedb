#pragma once

#include "platform/EventPump.h"

#include <QString>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QTimer;

namespace bw {

class CAnimate;
class FoundEntries;
class ListView;
class ResultSink;
struct FindRequest;

// The state of the finder's search run. It belongs to no window: a window closed during a run
// goes, and a new one can be shown, while the run still unwinds, and both read it. SearchPattern
// is the running search's pattern, set once when it starts, and empty while no run is in progress.
struct FinderRunState {
    QString SearchPattern;
    bool StopRequested = false;
    bool ClosingWindow = false;
    // A run's frames are on the stack: no other run may start until it has returned.
    bool running = false;
};
FinderRunState& finderRunState();

// The file finder: searches one drive, or every hard drive, for files and folders by name, and
// works on what it found. Modeless and without an owner; showFinderWindow() makes and shows it.
// A window closed during its own run is hidden at once and deleted when the run has returned,
// so that nothing the run still holds is destroyed under it; any other closed window is deleted
// at once.
class frmFindFiles : public QWidget {
    Q_OBJECT
public:
    frmFindFiles();
    ~frmFindFiles() override;

    // Closed: a new one is needed to show the finder again.
    bool isClosed() const { return m_closed; }
    // The path of the current row: its folder, "/" unless the folder ends in one, its name.
    QString SelectedPath();

    QLabel* lblNamed;
    QLineEdit* txtName;
    QLabel* lblLook;
    QComboBox* drvAvailable;
    QCheckBox* chkHardDrives;
    QPushButton* cmdFind;
    QPushButton* cmdStop;
    QLabel* lblCopy;
    QPushButton* cmdCopyPath;
    QPushButton* cmdDescription;
    ListView* lstResult;
    QLabel* lblProgress;
    QTimer* tmrStartSearch;
    QTimer* timHideLabel;
    std::unique_ptr<CAnimate> SearchAnimation;
    // The commands of the current row, for the keyboard's menu keys and a right click on a row.
    QMenu* mnuRow;
    QAction* mnuRowOpen;
    QAction* mnuRowDescription;
    QAction* mnuRowRename;
    QAction* mnuRowCopyPath;

public slots:
    void Form_Load();
    void Form_Activate();
    void Form_QueryUnload();
    void tmrStartSearch_Timer();
    void chkHardDrives_Click();
    void txtName_GotFocus();
    void cmdFind_Click();
    void cmdStop_Click();
    void cmdCopyPath_Click();
    void timHideLabel_Timer();
    void cmdDescription_Click();
    void lstResult_DblClick();
    void lstResult_AfterLabelEdit(qsizetype index, const QString& newString, bool* cancel);
    void lstResult_ColumnClick(int column);
    void lstResult_RowMenu(const QPoint& globalPos);
    void ResetSearchControls();
    void SyncDriveList();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectHomeDrive();
    QByteArray rawFolderOf(qsizetype row) const;
    void followRenamedFolder(const QByteArray& from, const QByteArray& to);
    void searchDrives(const FindRequest& request, ResultSink& sink);

    // One run of cmdFind_Click, from its start until it is over: whichever way the handler is
    // left, the run state is cleared and a window closed meanwhile is deleted. end() does it early.
    class Run {
    public:
        explicit Run(frmFindFiles& window);
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;
        void end();

    private:
        frmFindFiles& m_window;
        bool m_ended = false;
    };

    // The listed rows' entries, whose sizes and times the list reads when it needs them.
    std::shared_ptr<FoundEntries> m_found;
    int m_homeIndex = -1;
    bool m_closed = false;
    bool m_walking = false; // this window's run is on the stack
    bool m_lostToBox = false; // deactivated by a modal box of ours
};

} // namespace bw
