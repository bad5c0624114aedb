#include "frmFind.h"

#include "AppError.h"
#include "Fonts.h"
#include "ProgramIcon.h"
#include "ReportError.h"
#include "Twips.h"
#include "browser/DescriptionRows.h"
#include "browser/ListUpdate.h"
#include "browser/Readme.h"
#include "browser/StoredDescriptions.h"
#include "browser/frmAbout.h"
#include "comments/frmChangedElsewhere.h"
#include "finder/ShowFinder.h"
#include "finder/frmFindFiles.h"
#include "flows/CompactStore.h"
#include "flows/ConfirmDelete.h"
#include "flows/Describe.h"
#include "history/frmHistory.h"
#include "history/frmRecentlyDeleted.h"
#include "missing/frmMissingFiles.h"
#include "platform/PathText.h"
#include "platform/ProgramEnd.h"
#include "platform/Prompter.h"
#include "platform/ShellOpen.h"
#include "platform/WaitCursor.h"
#include "qt/Accessibility.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/Revisions.h"
#include "store/Store.h"
#include "store/StoredDate.h"
#include "store/TableCursor.h"
#include "sync/SyncSchedule.h"
#include "sync/frmSync.h"
#include "text/CaseKey.h"
#include "widgets/Control.h"
#include "widgets/FitText.h"
#include "widgets/KeyCode.h"
#include "widgets/ListView.h"
#include "widgets/PictureBox.h"
#include "widgets/ShiftState.h"
#include "widgets/WindowPlacement.h"
#include "widgets/frmLongWork.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

namespace bw {

namespace {

// The outer size below which the window does not shrink, frame and caption included.
constexpr int MinOuterWidth = 6810;
constexpr int MinOuterHeight = 4290;
constexpr int ListTop = 1050;

QAction* menuEntry(QMenu* menu, const char* name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
}

QAction* separator(QMenu* menu, const char* name)
{
    QAction* a = menu->addSeparator();
    a->setObjectName(QLatin1String(name));
    return a;
}

// How often a browser closed during a search looks whether the search has returned, and how long
// it waits for that at most.
constexpr int SearchEndPollMilliseconds = 5;
constexpr qint64 SearchEndPatienceMilliseconds = 10'000;

// Whether a search of another window (the finder's walk, Missing Files') is on the stack, with
// its reader threads: one that was closed still is until it has returned.
bool searchOnTheStack()
{
    if (finderRunState().running)
        return true;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* missing = qobject_cast<frmMissingFiles*>(w); missing && missing->isSearching())
            return true;
    }
    return false;
}

// A menu caption shows "&" as an access-key mark; a file name's own "&" must show as itself.
QString literalCaption(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

frmFind::frmFind(QWidget* parent)
    : QWidget(parent)
    , m_programFolder(QCoreApplication::applicationDirPath())
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(applicationTitle());
    setWindowIcon(programIcon());
    // The layout was designed for this size of type; the system's wider faces need it to fit.
    setFont(designFont(QStringLiteral("MS Sans Serif"), 8.25));
    resize(twipsToPixels(6690), twipsToPixels(3885));

    lblFind = control<QLabel>(this, "lblFind");
    lblFind->setText(QStringLiteral("Words to find:"));
    lblFind->move(twipsToPixels(75), twipsToPixels(75));
    lblFind->adjustSize();

    txtWords = control<QLineEdit>(this, "txtWords");
    txtWords->setGeometry(twipsRect(75, 300, 3840, 285));
    txtWords->setMaxLength(std::numeric_limits<int>::max());
    // A screen reader names the box by its label.
    lblFind->setBuddy(txtWords);

    lblHelp = control<QLabel>(this, "lblHelp");
    lblHelp->setText(QStringLiteral(
        "Tip: Type in a word to search the descriptions or just click the button to show all descriptions."));
    lblHelp->setWordWrap(true);
    lblHelp->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblHelp->move(twipsToPixels(75), twipsToPixels(600));
    // Two lines fit above the list.
    fitLabelText(lblHelp, QSize(twipsToPixels(3840), twipsToPixels(ListTop - 600)));

    cmdSearch = control<QPushButton>(this, "cmdSearch");
    cmdSearch->setGeometry(twipsRect(4090, 225, 1785, 390));
    cmdSearch->setDefault(true);

    cmdChange = control<QPushButton>(this, "cmdChange");
    cmdChange->setText(QStringLiteral("Modify Description"));
    cmdChange->setToolTip(QStringLiteral("Modify the selected description"));
    cmdChange->setGeometry(twipsRect(4090, 725, 2565, 300));

    imgOptions = control<PictureBox>(this, "imgOptions");
    imgOptions->setPixmap(programIcon().pixmap(32, 32));
    imgOptions->setToolTip(QStringLiteral("Options and Help"));
    imgOptions->setAccessibleName(imgOptions->toolTip());
    imgOptions->setGeometry(twipsRect(6060, 150, 480, 480));
    // The options are reached from the keyboard too: the picture takes the focus in its turn.
    imgOptions->setFocusPolicy(Qt::StrongFocus);

    lstFound = control<ListView>(this, "lstFound");
    lstFound->setGeometry(twipsRect(45, ListTop, 6610, 2790));
    lstFound->setAccessibleName(QStringLiteral("Descriptions"));
    lstFound->addColumn(QStringLiteral("File Name"), twipsToPixels(1910));
    lstFound->addColumn(QStringLiteral("Description"), twipsToPixels(2500));
    // Dates sort by their time, whatever order their text has in the user's locale.
    lstFound->addColumn(QStringLiteral("Date Created"), twipsToPixels(1000), Qt::AlignLeft, SortAs::Date);
    lstFound->setColumnElideMode(0, Qt::ElideMiddle);
    // A search lists keys and rowids; the descriptions and dates of the rows shown are read back.
    lstFound->setRowSource(std::make_unique<StoredDescriptions>());

    mnuOptions = new QMenu(QStringLiteral("Options"), this);
    mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
    // A screen reader names a popup menu by this.
    mnuOptions->setAccessibleName(QStringLiteral("Options"));
    mnuOptionsFind = menuEntry(mnuOptions, "mnuOptionsFind", QStringLiteral("&Find All Occurrences"));
    separator(mnuOptions, "mnuOptionsDash1");
    mnuOptionsImport = menuEntry(mnuOptions, "mnuOptionsImport", QStringLiteral("&Import"));
    mnuOptionsImportComments
        = menuEntry(mnuOptions, "mnuOptionsImportComments", QStringLiteral("Import File Comme&nts…"));
    mnuOptionsImportDrive = menuEntry(mnuOptions, "mnuOptionsImportDrive", QStringLiteral("Import from Dri&ve…"));
    mnuOptionsExport = menuEntry(mnuOptions, "mnuOptionsExport", QStringLiteral("E&xport"));
    separator(mnuOptions, "mnuOptionsDash2");
    mnuOptionsCompact = menuEntry(mnuOptions, "mnuOptionsCompact", QStringLiteral("&Compact Database"));
    mnuOptionsMissing = menuEntry(mnuOptions, "mnuOptionsMissing", QStringLiteral("&Missing Files\u2026"));
    mnuOptionsChanged = menuEntry(mnuOptions, "mnuOptionsChanged", QStringLiteral("Changed &Elsewhere\u2026"));
    mnuOptionsHistory = menuEntry(mnuOptions, "mnuOptionsHistory", QStringLiteral("&History\u2026"));
    mnuOptionsDeleted = menuEntry(mnuOptions, "mnuOptionsDeleted", QStringLiteral("Recently &Deleted\u2026"));
    mnuOptionsSync = menuEntry(mnuOptions, "mnuOptionsSync", QStringLiteral("S&ync\u2026"));
    separator(mnuOptions, "mnuOptionsDash3");
    mnuOptionsReadme = menuEntry(mnuOptions, "mnuOptionsReadme", QStringLiteral("&Readme"));
    mnuOptionsAbout = menuEntry(mnuOptions, "mnuOptionsAbout", QStringLiteral("&About"));

    mnuRow = new QMenu(QStringLiteral("Description"), this);
    mnuRow->setObjectName(QStringLiteral("mnuRow"));
    mnuRow->setAccessibleName(QStringLiteral("Description"));
    mnuRowOpen = menuEntry(mnuRow, "mnuRowOpen", QStringLiteral("&Open"));
    mnuRowModify = menuEntry(mnuRow, "mnuRowModify", QStringLiteral("&Modify Description\u2026"));
    mnuRowRename = menuEntry(mnuRow, "mnuRowRename", QStringLiteral("&Rename"));
    mnuRowDelete = menuEntry(mnuRow, "mnuRowDelete", QStringLiteral("&Delete"));
    separator(mnuRow, "mnuRowDash1");
    mnuRowCopyPath = menuEntry(mnuRow, "mnuRowCopyPath", QStringLiteral("&Copy Path to Clipboard"));
    mnuRowFind = menuEntry(mnuRow, "mnuRowFind", QStringLiteral("&Find All Occurrences"));
    mnuRowHistory = menuEntry(mnuRow, "mnuRowHistory", QStringLiteral("&History\u2026"));
    // Shown beside the commands, as the keys that do the same without the menu.
    mnuRowOpen->setShortcut(QKeySequence(Qt::Key_Return));
    mnuRowRename->setShortcut(QKeySequence(Qt::Key_F2));
    mnuRowDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    for (QAction* a : mnuRow->actions())
        a->setShortcutContext(Qt::WidgetShortcut);

    setTabOrder(txtWords, cmdSearch);
    setTabOrder(cmdSearch, cmdChange);
    setTabOrder(cmdChange, imgOptions);
    // The list's header comes before its rows, as it stands above them.
    setTabOrder(imgOptions, lstFound->header());
    setTabOrder(lstFound->header(), lstFound);
    // The keys that open a context menu open the options, at the picture, from anywhere in the
    // window.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this] { imgOptions_MouseDown(1, 0, 0, imgOptions->height()); });
    }
    txtWords_Change();

    connect(txtWords, &QLineEdit::textChanged, this, &frmFind::txtWords_Change);
    // A plain window has no default button of its own: Enter in the box presses it here.
    connect(txtWords, &QLineEdit::returnPressed, cmdSearch, &QPushButton::click);
    txtWords->installEventFilter(this);
    connect(cmdSearch, &QPushButton::clicked, this, &frmFind::cmdSearch_Click);
    connect(cmdChange, &QPushButton::clicked, this, &frmFind::cmdChange_Click);
    connect(lstFound, &ListView::KeyDown, this, &frmFind::lstFound_KeyDown);
    connect(lstFound, &ListView::AfterLabelEdit, this, &frmFind::lstFound_AfterLabelEdit);
    connect(lstFound, &ListView::ColumnClick, this, &frmFind::lstFound_ColumnClick);
    connect(lstFound, &ListView::DblClick, this, &frmFind::lstFound_DblClick);
    connect(lstFound, &ListView::RowMenu, this, &frmFind::lstFound_RowMenu);
    connect(mnuRowOpen, &QAction::triggered, this, &frmFind::lstFound_DblClick);
    connect(mnuRowModify, &QAction::triggered, this, &frmFind::cmdChange_Click);
    connect(mnuRowRename, &QAction::triggered, lstFound, &ListView::startLabelEdit);
    connect(mnuRowDelete, &QAction::triggered, this, [this] { lstFound_KeyDown(KeyCode::Delete, 0); });
    connect(mnuRowCopyPath, &QAction::triggered, this, &frmFind::mnuRowCopyPath_Click);
    connect(mnuRowFind, &QAction::triggered, this, &frmFind::mnuRowFind_Click);
    connect(mnuRowHistory, &QAction::triggered, this, &frmFind::mnuOptionsHistory_Click);
    connect(imgOptions, &PictureBox::MouseDown, this, &frmFind::imgOptions_MouseDown);
    connect(mnuOptionsFind, &QAction::triggered, this, &frmFind::mnuOptionsFind_Click);
    connect(mnuOptionsImport, &QAction::triggered, this, &frmFind::mnuOptionsImport_Click);
    connect(mnuOptionsImportComments, &QAction::triggered, this, &frmFind::mnuOptionsImportComments_Click);
    connect(mnuOptionsImportDrive, &QAction::triggered, this, &frmFind::mnuOptionsImportDrive_Click);
    connect(mnuOptionsExport, &QAction::triggered, this, &frmFind::mnuOptionsExport_Click);
    connect(mnuOptionsCompact, &QAction::triggered, this, &frmFind::mnuOptionsCompact_Click);
    connect(mnuOptionsMissing, &QAction::triggered, this, &frmFind::mnuOptionsMissing_Click);
    connect(mnuOptionsChanged, &QAction::triggered, this, &frmFind::mnuOptionsChanged_Click);
    connect(mnuOptionsHistory, &QAction::triggered, this, &frmFind::mnuOptionsHistory_Click);
    connect(mnuOptionsDeleted, &QAction::triggered, this, &frmFind::mnuOptionsDeleted_Click);
    connect(mnuOptionsSync, &QAction::triggered, this, &frmFind::mnuOptionsSync_Click);
    connect(mnuOptionsReadme, &QAction::triggered, this, &frmFind::mnuOptionsReadme_Click);
    connect(mnuOptionsAbout, &QAction::triggered, this, &frmFind::mnuOptionsAbout_Click);
}

frmFind::~frmFind() = default;

void frmFind::Form_Load()
{
    try {
        centreOnScreen(this);
        show();
        QCoreApplication::processEvents();
        setUpCsvDialog();
        setWindowTitle(applicationTitle());
        syncSchedule();
    } catch (...) {
        ReportError();
    }
}

void frmFind::setCountCaption()
{
    setWindowTitle(applicationTitle() + QLatin1String(" - (") + QString::number(lstFound->count()) + QLatin1Char(')'));
    // The count is what a search, a delete or an import comes to: a screen reader says it.
    announceNameChange(this);
}

void frmFind::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmFind::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The outer minimum waits for the window manager's frame, which is known once the window has
    // been mapped and exposed.
    if (QWindow* window = windowHandle(); window && !m_watchingExposure) {
        window->installEventFilter(this);
        m_watchingExposure = true;
    }
}

void frmFind::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // The window manager tells the frame's size only after the window is shown, often with a move
    // and no resize; the outer minimum depends on it.
    if (frameGeometry().size() - size() != m_frame)
        Form_Resize();
}

void frmFind::Form_Resize()
{
    try {
        if (isMinimized())
            return;
        // Until the window is mapped its frame is unknown, and the outer minimum applied to the
        // inside would show the window larger than designed and larger than that minimum.
        if (windowHandle() && windowHandle()->isExposed()) {
            // The minima are of the outer size; the window manager enforces them on the client
            // size, so the frame (known once the window is mapped) is taken off.
            const QSize frame = m_frame = frameGeometry().size() - size();
            const QSize minimum(
                twipsToPixels(MinOuterWidth) - frame.width(), twipsToPixels(MinOuterHeight) - frame.height());
            if (minimumSize() != minimum)
                setMinimumSize(minimum);
            if (width() < minimum.width() || height() < minimum.height())
                resize(std::max(width(), minimum.width()), std::max(height(), minimum.height()));
        }
        lstFound->resize(width() - twipsToPixels(80), height() - twipsToPixels(ListTop) - twipsToPixels(15));
    } catch (...) {
        ReportError();
    }
}

void frmFind::closeEvent(QCloseEvent* event)
{
    event->accept();
    Form_Unload();
}

void frmFind::Form_Unload()
{
    // A key still being edited in place is stored rather than dropped with the window.
    lstFound->finishLabelEdit();
    if (!searchOnTheStack()) {
        CloseStore();
        endProgram(0);
    }
    // Closed from inside a search's pump: ending here would run the exit under the search's
    // frames, with its reader threads still walking. The windows go at once and the searches are
    // told to stop; the program ends from the event loop once they have returned.
    hide();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != this && w->isWindow() && w->isVisible())
            w->close();
    }
    // Qt would end the event loop with the last window, before the store is closed.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    auto* waiting = new QTimer(this);
    waiting->setInterval(SearchEndPollMilliseconds);
    QElapsedTimer since;
    since.start();
    connect(waiting, &QTimer::timeout, this, [since] {
        // A search that does not return (a folder on a share that stopped answering) keeps the
        // program no longer than this: it then ends as it would have without waiting.
        if (searchOnTheStack() && since.elapsed() < SearchEndPatienceMilliseconds)
            return;
        CloseStore();
        endProgram(0);
    });
    waiting->start();
}

void frmFind::txtWords_Change()
{
    if (txtWords->text().isEmpty()) {
        cmdSearch->setText(QStringLiteral("Show All"));
        cmdSearch->setToolTip(QStringLiteral("Show all descriptions"));
    } else {
        cmdSearch->setText(QStringLiteral("Search"));
        cmdSearch->setToolTip(QStringLiteral("Search descriptions"));
    }
}

bool frmFind::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtWords && event->type() == QEvent::FocusIn)
        txtWords_GotFocus();
    else if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()
        && frameGeometry().size() - size() != m_frame)
        Form_Resize();
    return QWidget::eventFilter(watched, event);
}

void frmFind::txtWords_GotFocus()
{
    try {
        selectAllOnFocus(txtWords);
    } catch (...) {
        ReportError();
    }
}

void frmFind::cmdSearch_Click()
{
    try {
        lstFound->clear();
        lstFound->setSorted(false);
        if (rsDescriptions->recordCount() == 0) {
            Prompter::current().msgBox(
                QStringLiteral("There are currently no descriptions for any files on your computer."),
                Prompter::OkOnly | Prompter::IconInformation, QString());
            return;
        }
        const QString pattern = QLatin1Char('*') + txtWords->text() + QLatin1Char('*');
        Hourglass hourglass;
        // Read into rows and hand them to the list at once: the list announces them to the view
        // once, rather than once a row.
        RowBatch rows;
        rows.rows.reserve(size_t(rsDescriptions->recordCount()));
        try {
            readDescriptionRows(*dbDescriptions, pattern, rows);
        } catch (...) {
            // The rows read before the failure stay listed.
            lstFound->addRows(std::move(rows));
            throw;
        }
        lstFound->addRows(std::move(rows));
        setCountCaption();
    } catch (...) {
        ReportError();
    }
}

void frmFind::cmdChange_Click()
{
    try {
        qsizetype row = lstFound->selectedCurrentItem();
        if (row == 0)
            return;
        // The dialog starts from the stored text, not the listed one: a change made since the list
        // was filled (by the describe mode or another window) must not be overwritten unseen.
        TableCursor& rs = *rsDescriptions;
        rs.seek(lstFound->text(row));
        if (rs.noMatch()) {
            rowChangedElsewhere(
                row, QStringLiteral("The description of \"%1\" cannot be modified.").arg(lstFound->text(row)));
            return;
        }
        row = showStoredRecord(row);
        const QString key = lstFound->text(row);
        const QString name = FileNameOfPath(key);
        const bool isNameWide = key.compare(name, Qt::CaseInsensitive) == 0;
        const std::optional<QString> text = EditDescription(key, name, lstFound->subItem(row, 1), isNameWide);
        // The question may have moved the description to the bare name or back to the path; a row
        // left with the old key would name a description that the store no longer has.
        if (text && !text->isEmpty())
            showStoredRecord(row);
    } catch (...) {
        ReportError();
    }
}

qsizetype frmFind::showStoredRecord(qsizetype row)
{
    const TableCursor& rs = *rsDescriptions;
    const QString cells[] = {rs.field(QLatin1String(TableCursor::FileName)).toString(),
        rs.field(QLatin1String(TableCursor::Description)).toString(),
        storedDateText(rs.field(QLatin1String(TableCursor::DateCreated)))};
    // A cell that changes moves the row when the list is sorted by it; the index follows the row.
    const QPersistentModelIndex place(lstFound->model()->index(int(row - 1), 0));
    for (int n = 0; n < 3; ++n) {
        const qsizetype at = place.row() + 1;
        if ((n == 0 ? lstFound->text(at) : lstFound->subItem(at, n)) == cells[n])
            continue;
        if (n == 0)
            lstFound->setText(at, cells[n]);
        else
            lstFound->setSubItem(at, n, cells[n]);
    }
    return place.row() + 1;
}

void frmFind::rowChangedElsewhere(qsizetype row, const QString& refused)
{
    Prompter::current().msgBox(refused
            + QLatin1String(" The description was deleted, or given another file name, elsewhere (in another "
                            "window or copy of Blurbwise) after this list was filled.\r\r"
                            "Its row is taken out of the list. Search again to see the descriptions as they are now."),
        Prompter::OkOnly | Prompter::IconExclamation, QString());
    lstFound->remove(row);
    setCountCaption();
}

void frmFind::lstFound_KeyDown(int keyCode, int shift)
{
    try {
        if (lstFound->count() == 0)
            return;
        if (lstFound->selectedCurrentItem() != 0 && keyCode == KeyCode::Delete)
            deleteSelectedRows();
        else if (keyCode == KeyCode::A && (shift & CtrlMask))
            lstFound->selectAllRows();
    } catch (...) {
        ReportError();
    }
}

void frmFind::deleteSelectedRows()
{
    if (!confirmDeleteDescriptions())
        return;
    Hourglass hourglass;
    std::vector<qsizetype> rows = lstFound->selectedRows();
    std::vector<QString> keys;
    keys.reserve(rows.size());
    for (qsizetype row : rows)
        keys.push_back(lstFound->text(row));
    // All or nothing: after a failure or a cancel the list still shows every description, as the
    // store does.
    std::vector<bool> deleted;
    Database& db = *dbDescriptions;
    frmLongWork work(this, QStringLiteral("Delete Descriptions"),
        frmLongWork::counting(QStringLiteral("Deleting descriptions")), frmLongWork::Stop::OnCancel);
    work.run(&db, [&] { deleted = deleteDescriptions(db, keys, work.writeProgress()); });
    if (work.stopped())
        return;
    std::vector<qsizetype> gone;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (deleted[i])
            gone.push_back(rows[i]);
    }
    lstFound->removeRows(std::move(gone));
    setCountCaption();
}

void frmFind::lstFound_AfterLabelEdit(qsizetype index, const QString& newString, bool* cancel)
{
    try {
        if (newString.isEmpty()) {
            *cancel = true;
            return;
        }
        TableCursor& rs = *rsDescriptions;
        const QString oldKey = lstFound->text(index);
        // A key that is gone was re-keyed or deleted elsewhere: storing nothing while the row took
        // the new text would show a key that the store does not have.
        const QString refused = QStringLiteral("The file name \"%1\" cannot be changed to \"%2\"; nothing was stored.")
                                    .arg(oldKey, QString(newString).replace(QChar(0), QLatin1String("\\0")));
        rs.seek(oldKey);
        if (rs.noMatch()) {
            *cancel = true;
            rowChangedElsewhere(index, refused);
            return;
        }
        rs.edit();
        rs.setField(QLatin1String(TableCursor::FileName), newString);
        try {
            rs.update();
        } catch (const AppError& e) {
            rs.cancelUpdate();
            // Whatever refused it, the row goes on showing the key that is stored.
            *cancel = true;
            if (e.number == ErrorNumber::RecordDeleted) {
                rowChangedElsewhere(index, refused);
                return;
            }
            if (e.number != ErrorNumber::DuplicateKey)
                throw;
            Prompter::current().msgBox(QStringLiteral("A description for a file with this name already exists.  "
                                                      "Please enter a different name."),
                Prompter::OkOnly, QString());
        }
    } catch (...) {
        *cancel = true;
        ReportError();
    }
}

void frmFind::lstFound_ColumnClick(int column)
{
    try {
        lstFound->sortOnColumnClick(column);
    } catch (...) {
        ReportError();
    }
}

void frmFind::lstFound_DblClick()
{
    try {
        const qsizetype row = lstFound->selectedCurrentItem();
        if (row == 0)
            return;
        const QString key = lstFound->text(row);
        if (key.contains(QLatin1Char('/'))) {
            const int code = shellOpen(key);
            // A path whose folder is gone too is just as missing to the user as a file alone.
            if (code == ShellOpener::FileNotFound || code == ShellOpener::PathNotFound)
                Prompter::current().msgBox(QStringLiteral("I'm sorry, but this file cannot be found!"),
                    Prompter::OkOnly | Prompter::IconExclamation, QString());
            else if (code == ShellOpener::CouldNotStart)
                Prompter::current().msgBox(couldNotOpenText(key), Prompter::OkOnly, QString());
            return;
        }
        const int answer = Prompter::current().msgBox(
            QStringLiteral("Sorry, but I can't open files for more than one location.\r\r"
                           "Instead, would you like to search for all files with this file name?"),
            Prompter::YesNo | Prompter::IconQuestion, QString());
        if (answer != Prompter::Yes)
            return;
        FinderFileName = key;
        mnuOptionsFind_Click();
    } catch (...) {
        ReportError();
    }
}

void frmFind::lstFound_RowMenu(const QPoint& globalPos)
{
    try {
        const qsizetype row = lstFound->selectedItem();
        if (row == 0)
            return;
        // The menu's commands work on the current row when it is selected, as the buttons do: the
        // row that the menu was opened on is.
        if (!lstFound->isSelected(row))
            lstFound->setSelected(row, true);
        mnuRowFind->setText(QStringLiteral("&Find ") + literalCaption(FileNameOfPath(lstFound->text(row))));
        // A description from before revisions were kept has none to show.
        mnuRowHistory->setEnabled(!historyOf(*dbDescriptions, lstFound->text(row)).empty());
        mnuRow->popup(globalPos);
    } catch (...) {
        ReportError();
    }
}

void frmFind::mnuRowCopyPath_Click()
{
    try {
        if (const qsizetype row = lstFound->selectedCurrentItem())
            QGuiApplication::clipboard()->setText(lstFound->text(row));
    } catch (...) {
        ReportError();
    }
}

void frmFind::mnuRowFind_Click()
{
    try {
        const qsizetype row = lstFound->selectedCurrentItem();
        if (row == 0)
            return;
        FinderFileName = FileNameOfPath(lstFound->text(row));
        mnuOptionsFind_Click();
    } catch (...) {
        ReportError();
    }
}

void frmFind::imgOptions_MouseDown(int, int, int x, int y)
{
    try {
        if (const qsizetype row = lstFound->selectedCurrentItem()) {
            const QString name = FileNameOfPath(lstFound->text(row));
            mnuOptionsExport->setEnabled(true);
            mnuOptionsExport->setText(QStringLiteral("Export Selected"));
            mnuOptionsFind->setText(QStringLiteral("Find ") + literalCaption(name));
            FinderFileName = name;
            mnuOptionsHistory->setEnabled(true);
        } else {
            mnuOptionsHistory->setEnabled(false);
            mnuOptionsExport->setEnabled(lstFound->count() > 0);
            mnuOptionsExport->setText(QStringLiteral("Export All"));
            mnuOptionsFind->setText(QStringLiteral("Find Files"));
            FinderFileName.clear();
        }
        mnuOptions->popup(mapToGlobal(imgOptions->pos() + QPoint(x, y)));
    } catch (...) {
        ReportError();
    }
}

void frmFind::mnuOptionsFind_Click()
{
    // The finder is a convenience beside the list: if it cannot be shown, the browser goes on.
    try {
        showFinderWindow();
    } catch (...) {
    }
}

void frmFind::mnuOptionsCompact_Click()
{
    try {
        frmLongWork work(
            this, QStringLiteral("Compact Database"),
            [](qsizetype, qsizetype) { return QStringLiteral("Compacting the description database\u2026"); },
            frmLongWork::Stop::Never);
        CompactStore([&work](const std::function<void()>& job) { work.run(nullptr, job); });
    } catch (...) {
        ReportError();
    }
}

void frmFind::mnuOptionsMissing_Click()
{
    try {
        showMissingFilesWindow();
    } catch (...) {
        ReportError();
    }
}

void frmFind::mnuOptionsChanged_Click()
{
    try {
        frmChangedElsewhere changed(this);
        changed.exec();
        // The rows show the descriptions as they are now.
        TableCursor& rs = *rsDescriptions;
        for (const QString& key : changed.changedKeys()) {
            const qsizetype row = lstFound->findItem(key);
            if (!row)
                continue;
            rs.seek(key);
            if (!rs.noMatch())
                lstFound->setSubItem(row, 1, rs.field(QLatin1String(TableCursor::Description)).toString());
        }
    } catch (...) {
        ReportError();
    }
}

void frmFind::mnuOptionsHistory_Click()
{
    try {
        const qsizetype row = lstFound->selectedCurrentItem();
        if (!row)
            return;
        frmHistory history(lstFound->text(row), this);
        if (history.exec() != QDialog::Accepted || !history.restored())
            return;
        // The row shows the description as it is now.
        TableCursor& rs = *rsDescriptions;
        rs.seek(history.restored()->key);
        if (!rs.noMatch())
            lstFound->setSubItem(row, 1, rs.field(QLatin1String(TableCursor::Description)).toString());
    } catch (...) {
        ReportError();
    }
}

SyncSchedule& frmFind::syncSchedule()
{
    if (!m_sync) {
        m_sync = new SyncSchedule(this);
        m_sync->setReported([this](const SyncReport& report) { showSyncedRows(report.changedKeys); }, {});
    }
    return *m_sync;
}

void frmFind::showSyncedRows(const std::vector<QString>& keys)
{
    if (keys.empty() || lstFound->count() == 0)
        return;
    try {
        QSet<QString> changed;
        for (const QString& key : keys)
            changed.insert(caseBlindKey(key));
        // Every row keeps its place while the cells change; a sorted list sorts once at the end.
        const bool sorted = lstFound->sorted();
        if (sorted)
            lstFound->setSorted(false);
        TableCursor& rs = *rsDescriptions;
        std::vector<qsizetype> gone;
        for (qsizetype row = 1; row <= lstFound->count(); ++row) {
            if (!changed.contains(caseBlindKey(lstFound->text(row))))
                continue;
            rs.seek(lstFound->text(row));
            if (rs.noMatch())
                gone.push_back(row);
            else
                showStoredRecord(row);
        }
        if (!gone.empty())
            lstFound->removeRows(std::move(gone));
        if (sorted)
            lstFound->setSort(true, lstFound->sortKey(), lstFound->sortOrder());
        setCountCaption();
    } catch (...) {
        ReportError();
    }
}

void frmFind::mnuOptionsSync_Click()
{
    frmSync sync(syncSchedule(), this);
    sync.exec();
}

void frmFind::mnuOptionsDeleted_Click()
{
    try {
        frmRecentlyDeleted deleted(this);
        deleted.exec();
        if (deleted.restoredKeys().empty())
            return;
        // What came back is listed, as an import lists what it added.
        std::vector<ImportedDescription> back;
        TableCursor& rs = *rsDescriptions;
        for (const Restored& r : deleted.restoredKeys()) {
            rs.seek(r.key);
            if (!rs.noMatch())
                back.push_back({r.key, rs.field(QLatin1String(TableCursor::Description)).toString(),
                    rs.field(QLatin1String(TableCursor::DateCreated)).toString(), true});
        }
        ListUpdate(*lstFound).merge(back);
        setCountCaption();
    } catch (...) {
        ReportError();
    }
}

void frmFind::mnuOptionsReadme_Click()
{
    try {
        const QString path = readmePath(m_programFolder);
        if (isNormalFile(path)) {
            shellOpen(path);
            return;
        }
        Prompter::current().msgBox(QStringLiteral("The readme file cannot be found in the directory where\r"
                                                  "this program resides.  Please extract the readme file\r"
                                                  "from the original zip file to the same directory where\r"
                                                  "this program is to view the readme file."),
            Prompter::OkOnly | Prompter::IconExclamation, QStringLiteral("Readme File Not Found"));
    } catch (...) {
        ReportError();
    }
}

void frmFind::mnuOptionsAbout_Click()
{
    frmAbout about;
    placeWindow(&about, this);
    about.exec();
}

} // namespace bw
