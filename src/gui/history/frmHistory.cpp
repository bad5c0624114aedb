/*
 * Shows the stored revisions of one key and restores the one picked. The constructor does all the
 * filling: it reads the revisions once, makes a row of texts from each and puts the revision's
 * number in the row. Restore, by button or double click, hands the current row's number to the
 * store, keeps the result and closes the dialog; if the store throws, the error is reported and
 * the dialog stays open.
 */
#include "frmHistory.h"

#include "ReportError.h"
#include "Twips.h"
#include "history/RevisionText.h"
#include "store/Database.h"
#include "store/MachineId.h"
#include "store/Store.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace bw {

frmHistory::frmHistory(const QString& key, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("History of ") + key);
    lblKey = new QLabel(key, this);
    lblKey->setObjectName(QStringLiteral("lblKey"));
    lblKey->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lstRevisions = new QTreeWidget(this);
    lstRevisions->setObjectName(QStringLiteral("lstRevisions"));
    lstRevisions->setRootIsDecorated(false);
    lstRevisions->setHeaderLabels(
        {QStringLiteral("Time"), QStringLiteral("Origin"), QStringLiteral("Change"), QStringLiteral("Description")});
    lstRevisions->setAccessibleName(QStringLiteral("Revisions"));
    cmdRestore = new QPushButton(QStringLiteral("&Restore"), this);
    cmdRestore->setObjectName(QStringLiteral("cmdRestore"));
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdRestore);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblKey);
    layout->addWidget(lstRevisions);
    layout->addLayout(buttons);
    resize(twipsToPixels(9000), twipsToPixels(4500));

    m_revisions = historyOf(*dbDescriptions, key);
    QString thisMachine;
    try {
        thisMachine = machineIdOf(DatabasePath);
    } catch (const AppError&) {
        // A store that was never written here has no id beside it yet: every origin is another's.
    }
    for (size_t i = 0; i < m_revisions.size(); ++i) {
        const Revision& r = m_revisions[i];
        // The order is newest first, so the next element is the one before it in time. The last
        // row has none and reads "Added", unless it is itself a deletion.
        const Revision* older = i + 1 < m_revisions.size() ? &m_revisions[i + 1] : nullptr;
        auto* item = new QTreeWidgetItem(lstRevisions,
            {revisionTimeText(r), revisionOriginText(r, thisMachine), revisionChangeText(r, older), r.text.toString()});
        item->setData(TimeColumn, Qt::UserRole, r.number);
    }
    lstRevisions->header()->resizeSections(QHeaderView::ResizeToContents);
    // With a current row from the start, Restore works before anything in the list is clicked.
    if (lstRevisions->topLevelItemCount() > 0)
        lstRevisions->setCurrentItem(lstRevisions->topLevelItem(0));
    cmdRestore->setEnabled(!m_revisions.empty());

    connect(cmdRestore, &QPushButton::clicked, this, &frmHistory::cmdRestore_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(lstRevisions, &QTreeWidget::itemDoubleClicked, this, &frmHistory::cmdRestore_Click);
}

void frmHistory::cmdRestore_Click()
{
    try {
        const QTreeWidgetItem* item = lstRevisions->currentItem();
        if (!item)
            return;
        // Set before accept(), so that a caller who sees the dialog accepted finds the result in
        // restored().
        m_restored = restoreRevision(*dbDescriptions, item->data(TimeColumn, Qt::UserRole).toLongLong());
        accept();
    } catch (...) {
        ReportError();
    }
}

} // namespace bw
