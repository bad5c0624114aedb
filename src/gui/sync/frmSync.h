#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace bw {

class SyncSchedule;

// The sync folder of this machine (FolderSync.h): which it is, or that sync is off; Choose Folder
// sets one and syncs, Turn Off stops, Sync Now runs one at once; the line below says what the last
// sync did. Window thread only.
class frmSync : public QDialog {
    Q_OBJECT
public:
    frmSync(SyncSchedule& schedule, QWidget* parent = nullptr);

    QLabel* lblFolder;
    QLabel* lblLast;
    QPushButton* cmdChoose;
    QPushButton* cmdOff;
    QPushButton* cmdNow;
    QPushButton* cmdClose;

public slots:
    void cmdChoose_Click();
    void cmdOff_Click();
    void cmdNow_Click();

private:
    void showState();
    SyncSchedule& m_schedule;
};

} // namespace bw
