#include "frmMissingFiles.h"

#include "AppError.h"
#include "ProgramIcon.h"
#include "ReportError.h"
#include "flows/ConfirmDelete.h"
#include "platform/Prompter.h"
#include "platform/WaitCursor.h"
#include "qt/Accessibility.h"
#include "qt/QtEventPump.h"
#include "search/SizeAndModifiedText.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/Store.h"
#include "store/StoredDate.h"
#include "store/TableCursor.h"
#include "widgets/FitText.h"
#include "widgets/ListDelegate.h"
#include "widgets/ListHeader.h"
#include "widgets/SortedTreeItem.h"
#include "widgets/WindowPlacement.h"
#include "widgets/frmLongWork.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace bw {

std::optional<frmMissingFiles::Seen> frmMissingFiles::seenOf(const std::optional<FileIdentity>& id)
{
    if (!id)
        return std::nullopt;
    return Seen{id->modifiedNs, id->size, id->folder};
}

namespace {

constexpr int EntryRole = Qt::UserRole;
constexpr int CandidateRole = Qt::UserRole + 1;
constexpr int OfflineRole = Qt::UserRole + 2;

QString lastSeenText(const std::optional<frmMissingFiles::Seen>& seen)
{
    if (!seen)
        return QString();
    const QString when = modifiedText(std::time_t(seen->modifiedNs / 1000000000));
    return seen->folder ? when : sizeText(seen->size) + QLatin1String("  ") + when;
}

// Last Seen sorts by the time the file was last seen.
void setLastSeen(QTreeWidgetItem* item, const std::optional<frmMissingFiles::Seen>& seen)
{
    item->setText(frmMissingFiles::LastSeenColumn, lastSeenText(seen));
    if (seen)
        static_cast<SortedTreeItem*>(item)->setSortValue(frmMissingFiles::LastSeenColumn, seen->modifiedNs);
}

QString confidenceText(Confidence c)
{
    QString text = QString::fromLatin1(confidenceName(c));
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

QTreeWidget* makeList(QWidget* parent, const char* name, const QStringList& headers)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setHeader(new ListHeader(list));
    list->header()->setSectionsClickable(true);
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setUniformRowHeights(true);
    // A path cut at its end hides the name; cut in the middle of its folders, the name shows. Other
    // texts are cut at their end.
    auto* cells = new ListDelegate(list);
    for (int column : {int(frmMissingFiles::FileNameColumn), int(frmMissingFiles::FoundAtColumn)})
        cells->setElideMode(column, Qt::ElideMiddle);
    list->setItemDelegate(cells);
    list->header()->setStretchLastSection(true);
    return list;
}

// Paths and texts are cut at the column's edge, and the paths of one folder look alike there: the
// whole text is the cell's tooltip.
void setCell(QTreeWidgetItem* item, int column, const QString& text)
{
    item->setText(column, text);
    static_cast<SortedTreeItem*>(item)->showTextAsToolTip(column);
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    return button;
}

QPointer<frmMissingFiles> g_window;

// Takes the elements at these places (in any order) out of v, keeping the order of the rest.
template <typename T> void eraseAt(std::vector<T>& v, const std::vector<size_t>& places)
{
    std::vector<bool> gone(v.size());
    for (size_t p : places)
        gone[p] = true;
    size_t kept = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (gone[i])
            continue;
        // Not onto itself: a vector moved onto itself loses what it held.
        if (kept != i)
            v[kept] = std::move(v[i]);
        ++kept;
    }
    v.resize(kept);
}

} // namespace

frmMissingFiles::frmMissingFiles(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMissingFiles"));
    setWindowTitle(QStringLiteral("Missing Files"));
    setWindowIcon(programIcon());
    setAttribute(Qt::WA_DeleteOnClose, false);

    lblMissing = new QLabel(this);
    lblMissing->setObjectName(QStringLiteral("lblMissing"));
    lstMissing = makeList(this, "lstMissing",
        {QStringLiteral("File Name"), QStringLiteral("Description"), QStringLiteral("Last Seen"),
            QStringLiteral("Found At"), QStringLiteral("Confidence"), QStringLiteral("Note")});
    lblMissing->setBuddy(lstMissing);
    // The labels' texts change with their counts; the lists keep names of their own.
    lstMissing->setAccessibleName(QStringLiteral("Missing files"));
    lblOffline = new QLabel(this);
    lblOffline->setObjectName(QStringLiteral("lblOffline"));
    lstOffline = makeList(
        this, "lstOffline", {QStringLiteral("File Name"), QStringLiteral("Description"), QStringLiteral("Last Seen")});
    lblOffline->setBuddy(lstOffline);
    lstOffline->setAccessibleName(QStringLiteral("Files on drives that are not connected"));
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    // A long folder in the line would widen the window past the screen: the text is cut at the
    // window's edge instead, and carries its whole text as tooltip.
    lblProgress->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cmdSearch = makeButton(
        this, "cmdSearch", QStringLiteral("&Search"), QStringLiteral("Look for where the missing files went"));
    cmdStop = makeButton(this, "cmdStop", QStringLiteral("Stop"), QStringLiteral("Stop Search"));
    cmdApplyCertain = makeButton(this, "cmdApplyCertain", QStringLiteral("Apply All &Certain"),
        QStringLiteral("Give every description found for certain its file's new path"));
    cmdApplyTicked = makeButton(this, "cmdApplyTicked", QStringLiteral("&Apply Ticked"),
        QStringLiteral("Give the ticked descriptions the paths found for them"));
    cmdDelete
        = makeButton(this, "cmdDelete", QStringLiteral("&Delete"), QStringLiteral("Delete the selected descriptions"));

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdSearch, cmdStop, cmdApplyCertain, cmdApplyTicked, cmdDelete})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(lblMissing);
    layout->addWidget(lstMissing, 3);
    layout->addWidget(lblOffline);
    layout->addWidget(lstOffline, 1);
    layout->addWidget(lblProgress);
    // Paths are what the user reads here: their columns get the room.
    for (QTreeWidget* list : {lstMissing, lstOffline}) {
        list->setColumnWidth(FileNameColumn, 230);
        list->setColumnWidth(DescriptionColumn, 140);
        list->setColumnWidth(LastSeenColumn, 240);
    }
    lstMissing->setColumnWidth(FoundAtColumn, 230);
    lstMissing->setColumnWidth(ConfidenceColumn, 80);
    resize(1000, 480);

    connect(cmdSearch, &QPushButton::clicked, this, &frmMissingFiles::cmdSearch_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmMissingFiles::cmdStop_Click);
    connect(cmdApplyCertain, &QPushButton::clicked, this, &frmMissingFiles::cmdApplyCertain_Click);
    connect(cmdApplyTicked, &QPushButton::clicked, this, &frmMissingFiles::cmdApplyTicked_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmMissingFiles::cmdDelete_Click);
    connect(lstMissing, &QTreeWidget::itemChanged, this, &frmMissingFiles::lstMissing_ItemChanged);

    mnuRow = new QMenu(QStringLiteral("Missing file"), this);
    mnuRow->setObjectName(QStringLiteral("mnuRow"));
    mnuRow->setAccessibleName(mnuRow->title());
    mnuRowDelete = mnuRow->addAction(QStringLiteral("&Delete"));
    mnuRowDelete->setObjectName(QStringLiteral("mnuRowDelete"));
    mnuRowCopyPath = mnuRow->addAction(QStringLiteral("&Copy Path to Clipboard"));
    mnuRowCopyPath->setObjectName(QStringLiteral("mnuRowCopyPath"));
    connect(mnuRowDelete, &QAction::triggered, this, &frmMissingFiles::cmdDelete_Click);
    for (QTreeWidget* list : {lstMissing, lstOffline}) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint& at) { showRowMenu(list, list->viewport()->mapToGlobal(at)); });
        // A header's click (the mouse's, or Space on the focused header) sorts by its column, as
        // Ctrl and the column's number do from the list or its header.
        connect(list->header(), &QHeaderView::sectionClicked, this,
            [this, list](int column) { sortOnColumnClick(list, column); });
        for (int column = 0; column < std::min(list->columnCount(), 9); ++column) {
            auto* sortKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + column)), list, nullptr, nullptr,
                Qt::WidgetWithChildrenShortcut);
            connect(sortKey, &QShortcut::activated, this, [this, list, column] { sortOnColumnClick(list, column); });
        }
        // Shift+F10 asks for the menu as the Menu key does.
        auto* shiftF10
            = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), list, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shiftF10, &QShortcut::activated, this, [this, list] {
            const QRect row = list->visualItemRect(list->currentItem());
            showRowMenu(list, list->viewport()->mapToGlobal(row.isValid() ? row.bottomLeft() : QPoint(0, 0)));
        });
    }
    // Each list's header comes before its rows, as it stands above them.
    for (QTreeWidget* list : {lstMissing, lstOffline}) {
        setTabOrder(list->header(), list);
        applySort(list);
    }
    setIdle(true);
}

frmMissingFiles::~frmMissingFiles() = default;

void frmMissingFiles::Form_Load()
{
    show();
    raise();
    activateWindow();
    try {
        listStatuses();
    } catch (...) {
        ReportError();
    }
}

void frmMissingFiles::listStatuses()
{
    Hourglass hourglass;
    m_entries.clear();
    m_offline.clear();
    // The missing ones are kept in the list that the statuses come in, rather than copied out of it:
    // with 400,000 missing, a second list is a second copy of every key and identity.
    m_missing = describedFileStatuses(*dbDescriptions);
    for (DescribedFile& f : m_missing) {
        if (f.status == FileStatus::Offline)
            m_offline.push_back(std::move(f));
    }
    std::erase_if(m_missing, [](const DescribedFile& f) { return f.status != FileStatus::Missing; });
    if (m_missing.capacity() > m_missing.size() + m_missing.size() / 8)
        m_missing.shrink_to_fit();
    m_entries.reserve(m_missing.size());
    for (const DescribedFile& f : m_missing)
        m_entries.push_back({f.key, f.description, seenOf(f.identity), {f.key}, nullptr, QString()});
    m_searched = false;
    showEntries();
    showOffline();
    showStatusText(lblProgress, QString());
}

void frmMissingFiles::showEntries()
{
    const QSignalBlocker quiet(lstMissing);
    lstMissing->clear();
    QList<QTreeWidgetItem*> items;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        auto* item = new SortedTreeItem;
        item->setData(0, EntryRole, qulonglong(i));
        setCell(item, FileNameColumn, e.key);
        setCell(item, DescriptionColumn, e.description);
        setLastSeen(item, e.lastSeen);
        if (!e.note.isEmpty())
            item->setText(NoteColumn, e.note);
        if (e.proposal) {
            const RelinkProposal& p = *e.proposal;
            item->setText(ConfidenceColumn, confidenceText(p.confidence));
            // The surest first.
            item->setSortValue(ConfidenceColumn, qint64(p.confidence));
            if (p.confidence == Confidence::Ambiguous) {
                item->setText(FoundAtColumn, QStringLiteral("%1 places: tick one").arg(p.candidates.size()));
                for (const QString& c : p.candidates) {
                    auto* child = new SortedTreeItem(item);
                    setCell(child, FoundAtColumn, c);
                    child->setData(0, CandidateRole, c);
                    child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
                    child->setCheckState(FoundAtColumn, Qt::Unchecked);
                }
            } else {
                setCell(item, FoundAtColumn, p.newKey);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(FileNameColumn, Qt::Unchecked);
            }
        } else if (e.changed) {
            item->setText(FoundAtColumn, QStringLiteral("Changed since the search"));
        } else if (e.notSearched) {
            item->setText(FoundAtColumn, QStringLiteral("Not searched"));
        } else if (m_searched) {
            item->setText(FoundAtColumn, QStringLiteral("Not found"));
        }
        items.append(item);
    }
    lstMissing->addTopLevelItems(items);
    applySort(lstMissing);
    const bool anyChildren = std::any_of(m_entries.begin(), m_entries.end(),
        [](const Entry& e) { return e.proposal && e.proposal->confidence == Confidence::Ambiguous; });
    lstMissing->setRootIsDecorated(anyChildren);
    lstMissing->expandAll();
    showCounts();
    cmdApplyTicked->setEnabled(!m_searching && anyTicked());
}

void frmMissingFiles::showOffline()
{
    lstOffline->clear();
    QList<QTreeWidgetItem*> items;
    for (size_t i = 0; i < m_offline.size(); ++i) {
        const DescribedFile& f = m_offline[i];
        auto* item = new SortedTreeItem;
        item->setData(0, OfflineRole, qulonglong(i));
        setCell(item, FileNameColumn, f.key);
        setCell(item, DescriptionColumn, f.description);
        setLastSeen(item, seenOf(f.identity));
        items.append(item);
    }
    lstOffline->addTopLevelItems(items);
    applySort(lstOffline);
    showCounts();
}

void frmMissingFiles::showCounts()
{
    // Descriptions, not rows: a folder that moved is one row for all of its own.
    qsizetype missing = 0;
    for (const Entry& e : m_entries)
        missing += e.keys.size();
    lblMissing->setText(QStringLiteral("&Missing (%1):").arg(missing));
    lblOffline->setText(QStringLiteral("&On drives that are not connected (%1):").arg(lstOffline->topLevelItemCount()));
}

void frmMissingFiles::setIdle(bool idle)
{
    cmdSearch->setEnabled(idle);
    cmdStop->setEnabled(!idle);
    cmdApplyCertain->setEnabled(idle);
    cmdApplyTicked->setEnabled(idle && anyTicked());
    cmdDelete->setEnabled(idle);
}

bool frmMissingFiles::anyTicked() const
{
    for (int i = 0; i < lstMissing->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lstMissing->topLevelItem(i);
        if ((item->flags() & Qt::ItemIsUserCheckable) && item->checkState(FileNameColumn) == Qt::Checked)
            return true;
        for (int c = 0; c < item->childCount(); ++c) {
            if (item->child(c)->checkState(FoundAtColumn) == Qt::Checked)
                return true;
        }
    }
    return false;
}

void frmMissingFiles::showRowMenu(QTreeWidget* list, const QPoint& globalPos)
{
    QTreeWidgetItem* current = list->currentItem();
    if (!current)
        return;
    if (!current->isSelected())
        current->setSelected(true);
    mnuRowDelete->setEnabled(cmdDelete->isEnabled());
    // The row's own text: the key of a description, or a place found for it.
    const QString path = current->parent() ? current->data(0, CandidateRole).toString() : current->text(FileNameColumn);
    disconnect(mnuRowCopyPath, &QAction::triggered, nullptr, nullptr);
    connect(mnuRowCopyPath, &QAction::triggered, this, [path] { QGuiApplication::clipboard()->setText(path); });
    mnuRow->popup(globalPos);
}

void frmMissingFiles::sortOnColumnClick(QTreeWidget* list, int column)
{
    if (list->topLevelItemCount() == 0 || column < 0 || column >= list->columnCount())
        return;
    ListSort& sort = sortOf(list);
    const bool reverse = sort.sorted && sort.column == column && sort.order == Qt::AscendingOrder;
    sort = {true, column, reverse ? Qt::DescendingOrder : Qt::AscendingOrder};
    applySort(list);
}

void frmMissingFiles::applySort(QTreeWidget* list)
{
    const ListSort& sort = sortOf(list);
    list->header()->setSortIndicatorShown(sort.sorted);
    if (sort.sorted)
        list->sortItems(sort.column, sort.order);
    QTreeWidgetItem* headers = list->headerItem();
    for (int c = 0; c < list->columnCount(); ++c)
        headers->setData(c, Qt::AccessibleDescriptionRole,
            ListHeader::sortDescription(c, sort.sorted && sort.column == c, sort.order));
}

void frmMissingFiles::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (m_searching)
            cmdStop_Click();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmMissingFiles::cmdSearch_Click()
{
    if (m_searching)
        return;
    m_searching = true;
    m_stopRequested = false;
    setIdle(false);
    setWindowBusy(this, true);
    try {
        QtEventPump pump;
        std::optional<RelinkSearch> search;
        search.emplace(m_missing, pump, m_stopRequested);
        search->setProgress([this](const QString& folder) {
            if (!m_closed)
                showStatusText(lblProgress, QStringLiteral("Searching ") + folder);
        });
        search->run();
        if (m_closed) {
            m_searching = false;
            deleteLater();
            return;
        }
        std::vector<RelinkProposal> proposals = search->proposals();
        const QStringList unsearchedKeys = search->unsearched();
        const bool stopped = search->stopped();
        // What the walk kept of every missing file goes before the rows are made.
        search.reset();
        // Rows: each proposal, then each missing description that no proposal takes along.
        std::vector<Entry> entries;
        QHash<QString, size_t> byKey;
        byKey.reserve(qsizetype(m_missing.size()));
        for (size_t i = 0; i < m_missing.size(); ++i)
            byKey.insert(m_missing[i].key, i);
        std::vector<bool> covered(m_missing.size(), false);
        qsizetype found = 0;
        for (RelinkProposal& p : proposals) {
            Entry e;
            e.key = p.oldKey;
            e.keys = p.keys;
            if (const auto own = byKey.constFind(p.oldKey); own != byKey.constEnd()) {
                e.description = m_missing[*own].description;
                e.lastSeen = seenOf(m_missing[*own].identity);
            }
            if (p.keys.size() > 1)
                e.note = QStringLiteral("A folder: %1 descriptions go with it").arg(p.keys.size());
            for (const QString& k : p.keys) {
                if (const auto it = byKey.constFind(k); it != byKey.constEnd())
                    covered[*it] = true;
            }
            found += p.keys.size();
            e.proposal = std::make_shared<RelinkProposal>(std::move(p));
            entries.push_back(std::move(e));
        }
        proposals = {};
        const QSet<QString> unsearched(unsearchedKeys.begin(), unsearchedKeys.end());
        entries.reserve(entries.size() + size_t(std::count(covered.begin(), covered.end(), false)));
        for (size_t i = 0; i < m_missing.size(); ++i) {
            const DescribedFile& f = m_missing[i];
            if (!covered[i]) {
                entries.push_back({f.key, f.description, seenOf(f.identity), {f.key}, nullptr, QString(),
                    unsearched.contains(f.key)});
            }
        }
        m_entries = std::move(entries);
        m_searched = true;
        showEntries();
        QString status = QStringLiteral("%1 of %2 found").arg(found).arg(m_missing.size());
        if (stopped)
            status = QStringLiteral("Search stopped: ") + status;
        showStatusText(lblProgress, status);
        announceNameChange(lblProgress);
    } catch (...) {
        if (m_closed) {
            m_searching = false;
            deleteLater();
            return;
        }
        ReportError();
    }
    m_searching = false;
    setWindowBusy(this, false);
    setIdle(true);
}

void frmMissingFiles::cmdStop_Click()
{
    m_stopRequested = true;
}

void frmMissingFiles::cmdApplyCertain_Click()
{
    apply(true);
}

void frmMissingFiles::cmdApplyTicked_Click()
{
    apply(false);
}

void frmMissingFiles::apply(bool certainOnly)
{
    try {
        std::vector<RelinkMove> moves;
        std::vector<QTreeWidgetItem*> rows;
        for (int i = 0; i < lstMissing->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = lstMissing->topLevelItem(i);
            const Entry& e = m_entries[item->data(0, EntryRole).toULongLong()];
            if (!e.proposal)
                continue;
            QString to;
            if (certainOnly) {
                if (e.proposal->confidence == Confidence::Certain)
                    to = e.proposal->newKey;
            } else if (e.proposal->confidence == Confidence::Ambiguous) {
                for (int c = 0; c < item->childCount(); ++c) {
                    if (item->child(c)->checkState(FoundAtColumn) == Qt::Checked)
                        to = item->child(c)->data(0, CandidateRole).toString();
                }
            } else if (item->checkState(FileNameColumn) == Qt::Checked) {
                to = e.proposal->newKey;
            }
            if (to.isEmpty())
                continue;
            moves.push_back(relinkMoveOf(*e.proposal, to));
            rows.push_back(item);
        }
        if (moves.empty())
            return;
        std::vector<RelinkOutcome> outcomes;
        Database& db = *dbDescriptions;
        frmLongWork work(this, QStringLiteral("Apply"), frmLongWork::counting(QStringLiteral("Applying the moves")),
            frmLongWork::Stop::OnCancel);
        work.run(&db, [&] { outcomes = applyRelinks(db, moves, work.writeProgress()); });
        // Nothing was applied: the rows stay as they were.
        if (work.stopped())
            return;
        // Counted in descriptions, as the search's "found" is: a moved folder takes its own along.
        qsizetype asked = 0;
        qsizetype appliedCount = 0;
        qsizetype changedCount = 0;
        std::vector<size_t> applied;
        for (size_t i = 0; i < rows.size(); ++i) {
            const size_t index = rows[i]->data(0, EntryRole).toULongLong();
            Entry& e = m_entries[index];
            asked += e.keys.size();
            switch (outcomes[i]) {
            case RelinkOutcome::Applied:
                applied.push_back(index);
                appliedCount += e.keys.size();
                break;
            case RelinkOutcome::KeyTaken:
                e.note = QStringLiteral("Not applied: a description for a file with this name already exists.");
                break;
            case RelinkOutcome::Gone:
                e.note = QStringLiteral("Not applied: this description is no longer stored.");
                break;
            case RelinkOutcome::Changed:
                // Applying it again would meet the same: the row keeps no proposal until a new search.
                changedCount += e.keys.size();
                e.proposal.reset();
                e.changed = true;
                e.note = QStringLiteral("Not applied: something is at its old path again, or the place found is "
                                        "gone or holds another file now. Search again.");
                break;
            }
        }
        std::sort(applied.rbegin(), applied.rend());
        for (size_t index : applied)
            m_entries.erase(m_entries.begin() + qsizetype(index));
        showEntries();
        QString status = QStringLiteral("%1 of %2 applied").arg(appliedCount).arg(asked);
        if (changedCount > 0)
            status += QStringLiteral(", %1 changed since the search").arg(changedCount);
        showStatusText(lblProgress, status);
        announceNameChange(lblProgress);
    } catch (...) {
        ReportError();
    }
}

void frmMissingFiles::cmdDelete_Click()
{
    try {
        QStringList keys;
        std::vector<size_t> entries;
        std::vector<int> offline;
        // Row by row rather than selectedItems(), which makes an index for every cell of every
        // selected row first: a second for 200,000 rows.
        for (int i = 0; i < lstMissing->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = lstMissing->topLevelItem(i);
            if (!item->isSelected())
                continue;
            const size_t index = item->data(0, EntryRole).toULongLong();
            entries.push_back(index);
            keys << m_entries[index].keys;
        }
        for (QTreeWidgetItem* item : lstOffline->selectedItems()) {
            offline.push_back(int(item->data(0, OfflineRole).toULongLong()));
            keys << item->text(0);
        }
        if (keys.isEmpty() || !confirmDeleteDescriptions())
            return;
        Database& db = *dbDescriptions;
        frmLongWork work(this, QStringLiteral("Delete Descriptions"),
            frmLongWork::counting(QStringLiteral("Deleting descriptions")), frmLongWork::Stop::OnCancel);
        work.run(
            &db, [&] { deleteDescriptions(db, std::vector<QString>(keys.begin(), keys.end()), work.writeProgress()); });
        // Nothing was deleted: the rows stay.
        if (work.stopped())
            return;
        // In one pass each: erasing row by row moves every later row each time.
        eraseAt(m_entries, entries);
        eraseAt(m_offline, std::vector<size_t>(offline.begin(), offline.end()));
        const QSet<QString> gone(keys.begin(), keys.end());
        std::erase_if(m_missing, [&](const DescribedFile& f) { return gone.contains(f.key); });
        showEntries();
        showOffline();
    } catch (...) {
        ReportError();
    }
}

void frmMissingFiles::lstMissing_ItemChanged(QTreeWidgetItem* item, int column)
{
    cmdApplyTicked->setEnabled(!m_searching && anyTicked());
    // Of an ambiguous row's places, one at most is ticked.
    QTreeWidgetItem* parent = item->parent();
    if (!parent || column != FoundAtColumn || item->checkState(FoundAtColumn) != Qt::Checked)
        return;
    const QSignalBlocker quiet(lstMissing);
    for (int c = 0; c < parent->childCount(); ++c) {
        if (parent->child(c) != item)
            parent->child(c)->setCheckState(FoundAtColumn, Qt::Unchecked);
    }
}

void frmMissingFiles::closeEvent(QCloseEvent* event)
{
    event->accept();
    m_closed = true;
    m_stopRequested = true;
    // A search still has the window on its stack; it deletes the window once it has returned.
    if (!m_searching)
        deleteLater();
}

void showMissingFilesWindow()
{
    if (g_window && !g_window->isClosed()) {
        g_window->show();
        g_window->raise();
        g_window->activateWindow();
        return;
    }
    QWidget* origin = QApplication::activeWindow();
    g_window = new frmMissingFiles();
    placeWindow(g_window, origin);
    g_window->Form_Load();
}

} // namespace bw
