#include "frmMissingFiles.h"

#include "AppError.h"
#include "ProgramIcon.h"
#include "ReportError.h"
#include "flows/ConfirmDelete.h"
#include "platform/Prompter.h"
#include "platform/WaitCursor.h"
#include "qt/Accessibility.h"
#include "qt/QtEventPump.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/Store.h"
#include "store/TableCursor.h"
#include "widgets/FitText.h"
#include "widgets/ListDelegate.h"
#include "widgets/ListHeader.h"
#include "widgets/WindowPlacement.h"
#include "widgets/frmLongWork.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>

namespace bw {

namespace {

QTreeView* makeList(QWidget* parent, const char* name, MissingFilesModel* rows)
{
    auto* list = new QTreeView(parent);
    list->setObjectName(QLatin1String(name));
    list->setHeader(new ListHeader(list));
    list->setModel(rows);
    list->header()->setSectionsClickable(true);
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

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    return button;
}

QPointer<frmMissingFiles> g_window;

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
    m_missing = new MissingFilesModel(MissingFilesModel::Kind::Missing, this);
    m_offline = new MissingFilesModel(MissingFilesModel::Kind::Offline, this);
    lstMissing = makeList(this, "lstMissing", m_missing);
    lblMissing->setBuddy(lstMissing);
    // The labels' texts change with their counts; the lists keep names of their own.
    lstMissing->setAccessibleName(QStringLiteral("Missing files"));
    lblOffline = new QLabel(this);
    lblOffline->setObjectName(QStringLiteral("lblOffline"));
    lstOffline = makeList(this, "lstOffline", m_offline);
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
    for (QTreeView* list : {lstMissing, lstOffline}) {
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
    connect(m_missing, &MissingFilesModel::ticksChanged, this,
        [this] { cmdApplyTicked->setEnabled(!m_searching && anyTicked()); });

    mnuRow = new QMenu(QStringLiteral("Missing file"), this);
    mnuRow->setObjectName(QStringLiteral("mnuRow"));
    mnuRow->setAccessibleName(mnuRow->title());
    mnuRowDelete = mnuRow->addAction(QStringLiteral("&Delete"));
    mnuRowDelete->setObjectName(QStringLiteral("mnuRowDelete"));
    mnuRowCopyPath = mnuRow->addAction(QStringLiteral("&Copy Path to Clipboard"));
    mnuRowCopyPath->setObjectName(QStringLiteral("mnuRowCopyPath"));
    connect(mnuRowDelete, &QAction::triggered, this, &frmMissingFiles::cmdDelete_Click);
    for (QTreeView* list : {lstMissing, lstOffline}) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint& at) { showRowMenu(list, list->viewport()->mapToGlobal(at)); });
        // A header's click (the mouse's, or Space on the focused header) sorts by its column, as
        // Ctrl and the column's number do from the list or its header.
        connect(list->header(), &QHeaderView::sectionClicked, this,
            [this, list](int column) { sortOnColumnClick(list, column); });
        for (int column = 0; column < std::min(list->model()->columnCount(), 9); ++column) {
            auto* sortKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + column)), list, nullptr, nullptr,
                Qt::WidgetWithChildrenShortcut);
            connect(sortKey, &QShortcut::activated, this, [this, list, column] { sortOnColumnClick(list, column); });
        }
        // Shift+F10 asks for the menu as the Menu key does.
        auto* shiftF10
            = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), list, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shiftF10, &QShortcut::activated, this, [this, list] {
            const QRect row = list->visualRect(list->currentIndex());
            showRowMenu(list, list->viewport()->mapToGlobal(row.isValid() ? row.bottomLeft() : QPoint(0, 0)));
        });
    }
    // Each list's header comes before its rows, as it stands above them.
    for (QTreeView* list : {lstMissing, lstOffline})
        setTabOrder(list->header(), list);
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
    // Where most are missing, they stay in the blocks that the statuses came in: with 400,000
    // missing, a second list is a second copy of every key and identity.
    DescribedFiles all = packedFileStatuses(*dbDescriptions);
    DescribedFiles offline = all.withStatus(FileStatus::Offline);
    DescribedFiles missing = std::move(all).withStatus(FileStatus::Missing);
    m_missing->setFiles(std::move(missing));
    m_offline->setFiles(std::move(offline));
    afterRowsChanged();
    showStatusText(lblProgress, QString());
}

// After a list was filled again: its places shown under their rows, the counts, what can be applied.
void frmMissingFiles::afterRowsChanged()
{
    const bool places = m_missing->hasPlaces();
    lstMissing->setRootIsDecorated(places);
    // Only where there are places: laying out every row at once costs a list of many thousand.
    if (places)
        lstMissing->expandAll();
    showCounts();
    cmdApplyTicked->setEnabled(!m_searching && anyTicked());
}

void frmMissingFiles::showCounts()
{
    // Descriptions, not rows: a folder that moved is one row for all of its own.
    lblMissing->setText(QStringLiteral("&Missing (%1):").arg(m_missing->descriptionCount()));
    lblOffline->setText(QStringLiteral("&On drives that are not connected (%1):").arg(m_offline->rowCount()));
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
    return m_missing->anyTicked();
}

MissingFilesModel* frmMissingFiles::rowsOf(QTreeView* list)
{
    return static_cast<MissingFilesModel*>(list->model());
}

// From the selection's ranges rather than an index for every selected cell: a list of 200,000
// selected rows is one range.
std::vector<size_t> frmMissingFiles::selectedRows(QTreeView* list)
{
    std::vector<bool> selected(size_t(list->model()->rowCount()), false);
    for (const QItemSelectionRange& range : list->selectionModel()->selection()) {
        if (range.parent().isValid())
            continue;
        for (int r = std::max(range.top(), 0); r <= range.bottom() && size_t(r) < selected.size(); ++r)
            selected[size_t(r)] = true;
    }
    std::vector<size_t> rows;
    for (size_t r = 0; r < selected.size(); ++r) {
        if (selected[r])
            rows.push_back(r);
    }
    return rows;
}

void frmMissingFiles::showRowMenu(QTreeView* list, const QPoint& globalPos)
{
    const QModelIndex current = list->currentIndex();
    if (!current.isValid())
        return;
    if (!list->selectionModel()->isSelected(current))
        list->selectionModel()->select(current, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    mnuRowDelete->setEnabled(cmdDelete->isEnabled());
    // The row's own text: the key of a description, or a place found for it.
    const QString path = rowsOf(list)->pathAt(current);
    disconnect(mnuRowCopyPath, &QAction::triggered, nullptr, nullptr);
    connect(mnuRowCopyPath, &QAction::triggered, this, [path] { QGuiApplication::clipboard()->setText(path); });
    mnuRow->popup(globalPos);
}

void frmMissingFiles::sortOnColumnClick(QTreeView* list, int column)
{
    MissingFilesModel* rows = rowsOf(list);
    if (rows->rowCount() == 0 || column < 0 || column >= rows->columnCount())
        return;
    const bool reverse = rows->isSorted() && rows->sortColumn() == column && rows->sortOrder() == Qt::AscendingOrder;
    const Qt::SortOrder order = reverse ? Qt::DescendingOrder : Qt::AscendingOrder;
    rows->sort(column, order);
    list->header()->setSortIndicatorShown(true);
    list->header()->setSortIndicator(column, order);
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
        search.emplace(m_missing->files(), pump, m_stopRequested);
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
        const QStringList unsearched = search->unsearched();
        const bool stopped = search->stopped();
        // What the walk kept of every missing file goes before the rows are made.
        search.reset();
        qsizetype found = 0;
        for (const RelinkProposal& p : proposals)
            found += p.keys.size();
        const size_t listed = m_missing->files().size();
        m_missing->setFound(std::move(proposals), unsearched);
        afterRowsChanged();
        QString status = QStringLiteral("%1 of %2 found").arg(found).arg(listed);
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
        std::vector<size_t> rows;
        const std::vector<RelinkMove> moves = m_missing->movesToApply(certainOnly, rows);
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
        const MissingFilesModel::Applied applied = m_missing->takeOutcomes(rows, outcomes);
        afterRowsChanged();
        QString status = QStringLiteral("%1 of %2 applied").arg(applied.applied).arg(applied.asked);
        if (applied.changed > 0)
            status += QStringLiteral(", %1 changed since the search").arg(applied.changed);
        showStatusText(lblProgress, status);
        announceNameChange(lblProgress);
    } catch (...) {
        ReportError();
    }
}

void frmMissingFiles::cmdDelete_Click()
{
    try {
        const std::vector<size_t> missing = selectedRows(lstMissing);
        const std::vector<size_t> offline = selectedRows(lstOffline);
        std::vector<QString> keys = m_missing->keysOf(missing);
        for (QString& key : m_offline->keysOf(offline))
            keys.push_back(std::move(key));
        if (keys.empty() || !confirmDeleteDescriptions())
            return;
        Database& db = *dbDescriptions;
        frmLongWork work(this, QStringLiteral("Delete Descriptions"),
            frmLongWork::counting(QStringLiteral("Deleting descriptions")), frmLongWork::Stop::OnCancel);
        work.run(&db, [&] { deleteDescriptions(db, keys, work.writeProgress()); });
        // Nothing was deleted: the rows stay.
        if (work.stopped())
            return;
        m_missing->removeRows(missing);
        m_offline->removeRows(offline);
        afterRowsChanged();
    } catch (...) {
        ReportError();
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
