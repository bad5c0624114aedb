/*
 * Lists deleted descriptions and restores the chosen ones, as often as wanted while the dialog is
 * open. listDeleted() reads the list from the store at the start and again after a Restore, and
 * puts each revision's number in its row. cmdRestore_Click turns the chosen rows into numbers,
 * restores them in turn and adds the results to m_restored, which is never cleared here.
 */
#include "frmRecentlyDeleted.h"

#include "ReportError.h"
#include "Twips.h"
#include "history/RevisionText.h"
#include "store/Store.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace bw {

frmRecentlyDeleted::frmRecentlyDeleted(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmRecentlyDeleted"));
    setWindowTitle(QStringLiteral("Recently Deleted"));
    lstDeleted = new QTreeWidget(this);
    lstDeleted->setObjectName(QStringLiteral("lstDeleted"));
    lstDeleted->setRootIsDecorated(false);
    lstDeleted->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstDeleted->setHeaderLabels(
        {QStringLiteral("File Name"), QStringLiteral("Description"), QStringLiteral("Deleted")});
    lstDeleted->setAccessibleName(QStringLiteral("Recently deleted descriptions"));
    cmdRestore = new QPushButton(QStringLiteral("&Restore"), this);
    cmdRestore->setObjectName(QStringLiteral("cmdRestore"));
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdRestore);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lstDeleted);
    layout->addLayout(buttons);
    resize(twipsToPixels(9000), twipsToPixels(4500));

    listDeleted();
    connect(cmdRestore, &QPushButton::clicked, this, &frmRecentlyDeleted::cmdRestore_Click);
    // Close accepts: what was restored is already in the store, so there is nothing to cancel.
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
}

void frmRecentlyDeleted::listDeleted()
{
    // Deletes the items too, so no pointer to a row may be kept across this call.
    lstDeleted->clear();
    for (const Revision& r : recentlyDeleted(*dbDescriptions)) {
        auto* item = new QTreeWidgetItem(lstDeleted, {r.key, r.text.toString(), revisionTimeText(r)});
        item->setData(FileNameColumn, Qt::UserRole, r.number);
    }
    lstDeleted->header()->resizeSections(QHeaderView::ResizeToContents);
    if (lstDeleted->topLevelItemCount() > 0)
        lstDeleted->setCurrentItem(lstDeleted->topLevelItem(0));
    cmdRestore->setEnabled(lstDeleted->topLevelItemCount() > 0);
}

void frmRecentlyDeleted::cmdRestore_Click()
{
    // Numbers are collected rather than items, and before the first write, so the restoring does
    // not depend on the list.
    std::vector<qint64> chosen;
    for (const QTreeWidgetItem* item : lstDeleted->selectedItems())
        chosen.push_back(item->data(FileNameColumn, Qt::UserRole).toLongLong());
    // With nothing selected the current row stands in; if there is none either, the list is only
    // read again.
    if (chosen.empty())
        if (const QTreeWidgetItem* item = lstDeleted->currentItem())
            chosen.push_back(item->data(FileNameColumn, Qt::UserRole).toLongLong());
    try {
        // One at a time, so that one whose key was taken meanwhile leaves the others restored.
        for (const qint64 number : chosen)
            m_restored.push_back(restoreRevision(*dbDescriptions, number));
    } catch (...) {
        ReportError();
    }
    // Runs after an error as well, so that the list shows what the store holds now.
    listDeleted();
}

} // namespace bw
