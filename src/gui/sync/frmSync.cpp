#include "frmSync.h"

#include "ReportError.h"
#include "platform/FileDialogs.h"
#include "settings/Settings.h"
#include "sync/SyncSchedule.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace bw {

frmSync::frmSync(SyncSchedule& schedule, QWidget* parent)
    : QDialog(parent)
    , m_schedule(schedule)
{
    setObjectName(QStringLiteral("frmSync"));
    setWindowTitle(QStringLiteral("Sync"));
    lblFolder = new QLabel(this);
    lblFolder->setObjectName(QStringLiteral("lblFolder"));
    lblFolder->setWordWrap(true);
    lblFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblLast = new QLabel(this);
    lblLast->setObjectName(QStringLiteral("lblLast"));
    lblLast->setWordWrap(true);
    cmdChoose = new QPushButton(QStringLiteral("&Choose Folder\u2026"), this);
    cmdChoose->setObjectName(QStringLiteral("cmdChoose"));
    cmdOff = new QPushButton(QStringLiteral("Turn &Off"), this);
    cmdOff->setObjectName(QStringLiteral("cmdOff"));
    cmdNow = new QPushButton(QStringLiteral("&Sync Now"), this);
    cmdNow->setObjectName(QStringLiteral("cmdNow"));
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setDefault(true);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdChoose, cmdOff, cmdNow})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    auto* about = new QLabel(QStringLiteral("Descriptions follow you to your other machines through a folder "
                                            "that a file-sync program, a stick or git carries. Each machine "
                                            "writes only its own file there."),
        this);
    about->setWordWrap(true);
    layout->addWidget(about);
    layout->addWidget(lblFolder);
    layout->addWidget(lblLast);
    layout->addLayout(buttons);

    connect(cmdChoose, &QPushButton::clicked, this, &frmSync::cmdChoose_Click);
    connect(cmdOff, &QPushButton::clicked, this, &frmSync::cmdOff_Click);
    connect(cmdNow, &QPushButton::clicked, this, &frmSync::cmdNow_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
    showState();
}

void frmSync::showState()
{
    const QString folder = syncFolder();
    lblFolder->setText(folder.isEmpty() ? QStringLiteral("Sync is off.")
                                        : QStringLiteral("Sync folder: %1").arg(QDir::toNativeSeparators(folder)));
    lblLast->setText(m_schedule.lastSummary());
    cmdOff->setEnabled(!folder.isEmpty());
    cmdNow->setEnabled(!folder.isEmpty());
}

void frmSync::cmdChoose_Click()
{
    try {
        const QString folder = FileDialogs::current().getExistingFolder(QStringLiteral("Sync Folder"), this);
        if (folder.isEmpty())
            return;
        setSyncFolder(folder);
        m_schedule.syncNow();
    } catch (...) {
        ReportError();
    }
    showState();
}

void frmSync::cmdOff_Click()
{
    try {
        setSyncFolder(QString());
    } catch (...) {
        ReportError();
    }
    showState();
}

void frmSync::cmdNow_Click()
{
    m_schedule.syncNow();
    showState();
}

} // namespace bw
