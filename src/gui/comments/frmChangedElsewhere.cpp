#include "frmChangedElsewhere.h"

#include "AppError.h"
#include "ReportError.h"
#include "Twips.h"
#include "comments/ChangedElsewhere.h"
#include "platform/Prompter.h"
#include "store/Store.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

namespace bw {

frmChangedElsewhere::frmChangedElsewhere(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmChangedElsewhere"));
    setWindowTitle(QStringLiteral("Changed Elsewhere"));
    lstChanged = new QTreeWidget(this);
    lstChanged->setObjectName(QStringLiteral("lstChanged"));
    lstChanged->setRootIsDecorated(false);
    lstChanged->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstChanged->setHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Copy"), QStringLiteral("Description"),
        QStringLiteral("Changed To")});
    lstChanged->setAccessibleName(QStringLiteral("Copies changed by another program"));
    cmdKeepOurs = new QPushButton(QStringLiteral("&Keep Ours"), this);
    cmdKeepOurs->setObjectName(QStringLiteral("cmdKeepOurs"));
    cmdKeepOurs->setToolTip(QStringLiteral("Write the description over the changed copy"));
    cmdTakeTheirs = new QPushButton(QStringLiteral("&Take Theirs"), this);
    cmdTakeTheirs->setObjectName(QStringLiteral("cmdTakeTheirs"));
    cmdTakeTheirs->setToolTip(QStringLiteral("Make the changed copy's text the description"));
    cmdEdit = new QPushButton(QStringLiteral("&Edit\u2026"), this);
    cmdEdit->setObjectName(QStringLiteral("cmdEdit"));
    cmdEdit->setToolTip(QStringLiteral("Type the text that the description and its copy keep"));
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {cmdKeepOurs, cmdTakeTheirs, cmdEdit, cmdClose})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lstChanged);
    layout->addLayout(buttons);
    resize(twipsToPixels(10000), twipsToPixels(4500));

    listChanged();
    connect(cmdKeepOurs, &QPushButton::clicked, this, &frmChangedElsewhere::cmdKeepOurs_Click);
    connect(cmdTakeTheirs, &QPushButton::clicked, this, &frmChangedElsewhere::cmdTakeTheirs_Click);
    connect(cmdEdit, &QPushButton::clicked, this, &frmChangedElsewhere::cmdEdit_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
}

namespace {

QString copyLabel(CopyKind kind)
{
    switch (kind) {
    case CopyKind::Comment:
        return QStringLiteral("Comment");
    case CopyKind::DescriptIonEntry:
        return QStringLiteral("descript.ion");
    case CopyKind::OtherMachine:
        break;
    }
    return QStringLiteral("Another machine");
}

} // namespace

void frmChangedElsewhere::listChanged()
{
    lstChanged->clear();
    m_copies = changedElsewhere();
    for (size_t i = 0; i < m_copies.size(); ++i) {
        const ChangedCopy& c = m_copies[i];
        auto* item = new QTreeWidgetItem(lstChanged,
            {c.path, copyLabel(c.kind), c.stored.value_or(QStringLiteral("(deleted)")),
                c.kind == CopyKind::OtherMachine && c.found.isEmpty() ? QStringLiteral("(deleted)") : c.found});
        item->setData(FileNameColumn, Qt::UserRole, qulonglong(i));
    }
    lstChanged->header()->resizeSections(QHeaderView::ResizeToContents);
    if (lstChanged->topLevelItemCount() > 0)
        lstChanged->setCurrentItem(lstChanged->topLevelItem(0));
    const bool any = lstChanged->topLevelItemCount() > 0;
    for (QPushButton* b : {cmdKeepOurs, cmdTakeTheirs, cmdEdit})
        b->setEnabled(any);
}

void frmChangedElsewhere::cmdKeepOurs_Click()
{
    choose(Choice::Ours);
}

void frmChangedElsewhere::cmdTakeTheirs_Click()
{
    choose(Choice::Theirs);
}

void frmChangedElsewhere::cmdEdit_Click()
{
    choose(Choice::Edited);
}

void frmChangedElsewhere::choose(Choice choice)
{
    std::vector<size_t> chosen;
    for (const QTreeWidgetItem* item : lstChanged->selectedItems())
        chosen.push_back(size_t(item->data(FileNameColumn, Qt::UserRole).toULongLong()));
    if (chosen.empty())
        if (const QTreeWidgetItem* item = lstChanged->currentItem())
            chosen.push_back(size_t(item->data(FileNameColumn, Qt::UserRole).toULongLong()));
    // A path with both copies changed is listed twice, and settled once.
    std::set<QString> done;
    try {
        for (const size_t i : chosen) {
            const ChangedCopy& c = m_copies[i];
            if (!done.insert(c.path).second)
                continue;
            CopyText text = choice == Choice::Ours ? c.stored : CopyText(c.found);
            if (choice == Choice::Edited) {
                const QString typed = Prompter::current().inputBox(
                    QStringLiteral("Type the text that the description and its copy keep."),
                    QStringLiteral("Edit Description for ") + c.path.section(QLatin1Char('/'), -1), c.found);
                if (typed.isEmpty())
                    continue;
                text = typed;
            }
            const MirrorReport report = resolveChangedCopy(c.path, text);
            if (text != c.stored)
                m_changed << c.path;
            if (!report.failures.empty())
                throw AppError(report.failures.front().result.errnum,
                    commentFailureText(report.failures.front().path, report.failures.front().result));
            if (!report.entryFailures.isEmpty())
                throw AppError(EIO, report.entryFailures.front());
        }
    } catch (...) {
        ReportError();
    }
    listChanged();
}

} // namespace bw
