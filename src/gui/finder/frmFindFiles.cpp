#include "frmFindFiles.h"

#include "AppError.h"
#include "Fonts.h"
#include "ReportError.h"
#include "Twips.h"
#include "finder/AnimateControl.h"
#include "finder/CAnimate.h"
#include "finder/FinderIcon.h"
#include "finder/FoundSource.h"
#include "finder/ResultSink.h"
#include "finder/ShowFinder.h"
#include "flows/Describe.h"
#include "platform/FileOps.h"
#include "platform/PathText.h"
#include "platform/Prompter.h"
#include "platform/ShellOpen.h"
#include "qt/Accessibility.h"
#include "search/DriveList.h"
#include "search/FileSearch.h"
#include "search/FindRequest.h"
#include "search/FoundEntries.h"
#include "search/SizeAndModifiedText.h"
#include "store/DescriptionWrites.h"
#include "store/Store.h"
#include "widgets/Control.h"
#include "widgets/FitText.h"
#include "widgets/ListView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <sys/stat.h>
#include <utility>

namespace bw {

namespace {

// The designed widths were drawn for a face with narrower digits than the system's: at 640 twips
// the Size column showed "2.39…" and "123…". Size and Modified take the width of their longest
// text in the list's own face, Name keeps its designed width, and In Folder, which elides, takes
// what is left of the list's fixed width.
void fitResultColumns(ListView* list)
{
    const QFontMetrics metrics(list->font());
    const QStyle* style = list->style();
    const int cellMargin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1) + 2;
    const int headerMargin = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, list)
        + style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, list) + 2;
    const auto widest = [&](int column, const QStringList& texts) {
        int width
            = metrics.horizontalAdvance(list->model()->headerData(column, Qt::Horizontal).toString()) + headerMargin;
        for (const QString& text : texts)
            width = std::max(width, metrics.horizontalAdvance(text) + cellMargin);
        return width;
    };
    const QLocale locale;
    // The largest size the cell shows with two decimals, and the dates whose fields are widest in
    // the locale's forms: two-digit days, months and hours, each half of the day.
    const int size = widest(2, {sizeText(9'999'999'990, locale)});
    QStringList dates;
    for (const int hour : {10, 22}) {
        for (const int day : {28, 30}) {
            std::tm fields{};
            fields.tm_year = 2000 - 1900;
            fields.tm_mon = 11;
            fields.tm_mday = day;
            fields.tm_hour = hour;
            fields.tm_min = 58;
            fields.tm_sec = 58;
            fields.tm_isdst = -1;
            dates << modifiedText(std::mktime(&fields), locale);
        }
    }
    const int modified = widest(3, dates);
    const int name = list->columnWidth(0);
    const int room = list->width() - 2 * list->frameWidth() - list->verticalScrollBar()->sizeHint().width();
    list->setColumnWidth(1, std::max(room - name - size - modified, metrics.averageCharWidth() * 6));
    list->setColumnWidth(2, size);
    list->setColumnWidth(3, modified);
}

enum DriveRole { RootRole = Qt::UserRole, HardDriveRole };

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

} // namespace

FinderRunState& finderRunState()
{
    static FinderRunState state;
    return state;
}

frmFindFiles::frmFindFiles()
    : QWidget(nullptr,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint)
    , m_found(std::make_shared<FoundEntries>())
{
    setObjectName(QStringLiteral("frmFindFiles"));
    // The layout is fixed and was drawn for its 8-point face: every control inherits it.
    setFont(designFont(QStringLiteral("MS Sans Serif"), 8));
    setWindowTitle(QStringLiteral("Find: All Files"));
    setWindowIcon(finderIcon());
    setGeometry(twipsRect(1515, 1455, 6765, 4920));
    setFixedSize(size());

    lblNamed = control<QLabel>(this, "lblNamed");
    lblNamed->setText(QStringLiteral("Named:"));
    lblNamed->move(twipsToPixels(75), twipsToPixels(75));
    lblNamed->adjustSize();

    txtName = control<QLineEdit>(this, "txtName");
    txtName->setGeometry(twipsRect(825, 75, 3315, 285));
    txtName->setMaxLength(std::numeric_limits<int>::max());
    lblNamed->setBuddy(txtName);

    lblLook = control<QLabel>(this, "lblLook");
    lblLook->setText(QStringLiteral("Look in:"));
    lblLook->move(twipsToPixels(75), twipsToPixels(450));
    lblLook->adjustSize();

    drvAvailable = control<QComboBox>(this, "drvAvailable");
    drvAvailable->setGeometry(twipsRect(825, 450, 3315, 315));
    lblLook->setBuddy(drvAvailable);
    // A screen reader named the list by its value ("/ [vda]"): it is named by its label.
    drvAvailable->setAccessibleName(lblLook->text());

    chkHardDrives = control<QCheckBox>(this, "chkHardDrives");
    chkHardDrives->setText(QStringLiteral("All Hard Drives"));
    chkHardDrives->setToolTip(QStringLiteral("Search all hard drives"));
    chkHardDrives->setGeometry(twipsRect(900, 825, 2040, 240));

    cmdFind = control<QPushButton>(this, "cmdFind");
    cmdFind->setText(QStringLiteral("F&ind Now"));
    cmdFind->setToolTip(QStringLiteral("Begin Search"));
    cmdFind->setGeometry(twipsRect(4275, 75, 1290, 345));

    cmdStop = control<QPushButton>(this, "cmdStop");
    cmdStop->setText(QStringLiteral("Stop"));
    cmdStop->setToolTip(QStringLiteral("Stop Search"));
    cmdStop->setGeometry(twipsRect(4275, 450, 1290, 345));
    cmdStop->setEnabled(false);

    lblCopy = control<QLabel>(this, "lblCopy");
    lblCopy->setText(QStringLiteral("Path successfully copied to clipboard"));
    lblCopy->move(twipsToPixels(150), twipsToPixels(1125));
    lblCopy->adjustSize();
    lblCopy->hide();

    cmdCopyPath = control<QPushButton>(this, "cmdCopyPath");
    cmdCopyPath->setText(QStringLiteral("Copy Path to Clipboard"));
    cmdCopyPath->setToolTip(QStringLiteral("Copy the path of the selected file to the clipboard"));
    cmdCopyPath->setGeometry(twipsRect(3525, 975, 1815, 300));

    cmdDescription = control<QPushButton>(this, "cmdDescription");
    cmdDescription->setText(QStringLiteral("Description"));
    cmdDescription->setToolTip(QStringLiteral("Create description for the selected file"));
    cmdDescription->setGeometry(twipsRect(5400, 975, 1290, 300));

    lstResult = control<ListView>(this, "lstResult");
    lstResult->setGeometry(twipsRect(75, 1350, 6615, 3315));
    lstResult->setAccessibleName(QStringLiteral("Found files"));
    lstResult->addColumn(QStringLiteral("Name"), twipsToPixels(1440));
    lstResult->addColumn(QStringLiteral("In Folder"), twipsToPixels(1440));
    // Sizes sort by bytes and dates by time, from the hidden cells that the rows carry.
    lstResult->addColumn(
        QStringLiteral("Size"), twipsToPixels(640), Qt::AlignRight, SortAs::Number, ResultSink::SizeValueCell);
    lstResult->addColumn(
        QStringLiteral("Modified"), twipsToPixels(1600), Qt::AlignLeft, SortAs::Number, ResultSink::ModifiedValueCell);
    lstResult->setColumnElideMode(1, Qt::ElideMiddle);
    // The walk lists a match by its name; its size and time are looked at when the list shows or
    // sorts the row, which for most rows of a large search is never.
    lstResult->setRowSource(std::make_unique<FoundSource>(m_found));
    fitResultColumns(lstResult);

    lblProgress = control<QLabel>(this, "lblProgress");
    lblProgress->setText(QStringLiteral("Type a file name in the blank to search; click \"Find Now\" to start."));
    lblProgress->move(twipsToPixels(150), twipsToPixels(4685));
    lblProgress->adjustSize();

    mnuRow = new QMenu(QStringLiteral("Found file"), this);
    mnuRow->setObjectName(QStringLiteral("mnuRow"));
    mnuRow->setAccessibleName(mnuRow->title());
    const auto rowEntry = [this](const char* name, const QString& caption) {
        QAction* a = mnuRow->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    mnuRowOpen = rowEntry("mnuRowOpen", QStringLiteral("&Open"));
    mnuRowDescription = rowEntry("mnuRowDescription", QStringLiteral("&Description\u2026"));
    mnuRowRename = rowEntry("mnuRowRename", QStringLiteral("&Rename"));
    mnuRow->addSeparator();
    mnuRowCopyPath = rowEntry("mnuRowCopyPath", QStringLiteral("&Copy Path to Clipboard"));

    tmrStartSearch = new QTimer(this);
    tmrStartSearch->setObjectName(QStringLiteral("tmrStartSearch"));
    tmrStartSearch->setInterval(1);
    timHideLabel = new QTimer(this);
    timHideLabel->setObjectName(QStringLiteral("timHideLabel"));
    timHideLabel->setInterval(5000);

    // "Copy Path to Clipboard" is the one caption wider than its button in the system's face: the
    // button grows to the left, where there is room beside the check box, rather than show smaller
    // type than its neighbour.
    {
        const int right = cmdCopyPath->geometry().right();
        const int left = std::max(
            chkHardDrives->geometry().right() + twipsToPixels(60), right + 1 - cmdCopyPath->sizeHint().width());
        if (left < cmdCopyPath->x())
            cmdCopyPath->setGeometry(left, cmdCopyPath->y(), right + 1 - left, cmdCopyPath->height());
    }
    // The buttons otherwise keep their designed sizes; a caption still too wide gets smaller type.
    for (QPushButton* button : findChildren<QPushButton*>())
        fitButtonText(button);

    // The list's header comes before its rows, as it stands above them.
    setTabOrder(lstResult->header(), lstResult);
    setTabOrder(lstResult, txtName);
    setTabOrder(txtName, drvAvailable);
    setTabOrder(drvAvailable, cmdFind);
    setTabOrder(cmdFind, chkHardDrives);
    setTabOrder(chkHardDrives, cmdStop);
    setTabOrder(cmdStop, cmdDescription);
    setTabOrder(cmdDescription, cmdCopyPath);

    // The drive list, as the mount table (or a test) has it now.
    const DriveList drives = DriveSource::current().driveList();
    for (const DriveEntry& d : drives.entries) {
        drvAvailable->addItem(d.text);
        drvAvailable->setItemData(drvAvailable->count() - 1, d.root, RootRole);
        drvAvailable->setItemData(drvAvailable->count() - 1, d.hardDrive, HardDriveRole);
    }
    m_homeIndex = drives.homeIndex;

    txtName->installEventFilter(this);
    connect(tmrStartSearch, &QTimer::timeout, this, &frmFindFiles::tmrStartSearch_Timer);
    connect(timHideLabel, &QTimer::timeout, this, &frmFindFiles::timHideLabel_Timer);
    connect(chkHardDrives, &QCheckBox::toggled, this, &frmFindFiles::chkHardDrives_Click);
    connect(cmdFind, &QPushButton::clicked, this, &frmFindFiles::cmdFind_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmFindFiles::cmdStop_Click);
    connect(cmdCopyPath, &QPushButton::clicked, this, &frmFindFiles::cmdCopyPath_Click);
    connect(cmdDescription, &QPushButton::clicked, this, &frmFindFiles::cmdDescription_Click);
    connect(lstResult, &ListView::DblClick, this, &frmFindFiles::lstResult_DblClick);
    connect(lstResult, &ListView::AfterLabelEdit, this, &frmFindFiles::lstResult_AfterLabelEdit);
    connect(lstResult, &ListView::ColumnClick, this, &frmFindFiles::lstResult_ColumnClick);
    connect(lstResult, &ListView::RowMenu, this, &frmFindFiles::lstResult_RowMenu);
    connect(mnuRowOpen, &QAction::triggered, this, &frmFindFiles::lstResult_DblClick);
    connect(mnuRowDescription, &QAction::triggered, this, &frmFindFiles::cmdDescription_Click);
    connect(mnuRowRename, &QAction::triggered, lstResult, &ListView::startLabelEdit);
    connect(mnuRowCopyPath, &QAction::triggered, this, &frmFindFiles::cmdCopyPath_Click);
}

frmFindFiles::~frmFindFiles() = default;

void frmFindFiles::selectHomeDrive()
{
    if (m_homeIndex >= 0 && m_homeIndex < drvAvailable->count())
        drvAvailable->setCurrentIndex(m_homeIndex);
}

void frmFindFiles::Form_Load()
{
    try {
        selectHomeDrive();
        SearchAnimation = std::make_unique<CAnimate>();
        SearchAnimation->setParent(this);
        SearchAnimation->Move(cmdFind->x() + cmdFind->width() + 21, 2 * cmdFind->y());
        SearchAnimation->setAutoPlay(false);
        SearchAnimation->setCenter(false);
        SearchAnimation->setTransparent(true);
        SearchAnimation->setResourceID(1);
        SearchAnimation->AniPlay(1, 0);
        if (QWidget* clip = SearchAnimation->control())
            clip->setAccessibleName(QStringLiteral("Search animation"));
        show();
        activateWindow();
        QCoreApplication::processEvents();
    } catch (...) {
        ReportError();
    }
}

void frmFindFiles::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (!isActiveWindow()) {
        // Lost to one of our own boxes (an error, a question, the describe dialogs): coming back
        // from it is no new activation, and the focus stays where the user left it.
        m_lostToBox = QApplication::activeModalWidget() != nullptr;
        return;
    }
    const bool fromBox = std::exchange(m_lostToBox, false);
    if (fromBox && FinderFileName.isEmpty())
        return;
    Form_Activate();
}

void frmFindFiles::Form_Activate()
{
    try {
        FinderRunState& run = finderRunState();
        if (!FinderFileName.isEmpty() && FinderFileName != run.SearchPattern) {
            if (run.running)
                run.StopRequested = true;
            selectHomeDrive();
            chkHardDrives->setChecked(true);
            tmrStartSearch->start();
        }
        if (txtName->isEnabled())
            txtName->setFocus();
    } catch (...) {
        ReportError();
    }
}

void frmFindFiles::closeEvent(QCloseEvent* event)
{
    Form_QueryUnload();
    event->accept();
    m_closed = true;
    // A run of this window still has it on its stack; it deletes the window once it has returned.
    if (!m_walking)
        deleteLater();
}

void frmFindFiles::Form_QueryUnload()
{
    try {
        // A name still being edited in place is renamed rather than dropped with the window.
        lstResult->finishLabelEdit();
        FinderRunState& run = finderRunState();
        if (run.running) {
            run.StopRequested = true;
            run.ClosingWindow = true;
        } else {
            run.StopRequested = false;
            run.ClosingWindow = false;
        }
        tmrStartSearch->stop();
        timHideLabel->stop();
        SearchAnimation.reset();
    } catch (...) {
        ReportError();
    }
}

void frmFindFiles::tmrStartSearch_Timer()
{
    try {
        FinderRunState& run = finderRunState();
        // Never inside the pump of a stopped run that has not returned yet: the next tick tries again.
        if (run.running)
            return;
        tmrStartSearch->stop();
        // The handed-over name is searched as if it had been typed.
        if (!FinderFileName.isEmpty())
            txtName->setText(FinderFileName);
        FinderFileName.clear();
        cmdFind_Click();
    } catch (...) {
        ReportError();
    }
}

void frmFindFiles::chkHardDrives_Click()
{
    SyncDriveList();
}

bool frmFindFiles::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtName && event->type() == QEvent::FocusIn)
        txtName_GotFocus();
    return QWidget::eventFilter(watched, event);
}

void frmFindFiles::txtName_GotFocus()
{
    try {
        selectAllOnFocus(txtName);
    } catch (...) {
        ReportError();
    }
}

void frmFindFiles::keyPressEvent(QKeyEvent* event)
{
    // The window's default and cancel buttons: Enter presses a focused button, else "Find Now";
    // Esc presses "Stop". Each only while enabled.
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QPushButton* button = focused && focused->isEnabled() ? focused : cmdFind;
        if (button->isEnabled()) {
            event->accept();
            button->click();
            return;
        }
    } else if (key == Qt::Key_Escape && cmdStop->isEnabled()) {
        event->accept();
        cmdStop->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmFindFiles::searchDrives(const FindRequest& request, ResultSink& sink)
{
    FinderRunState& run = finderRunState();
    FinderPump pump(sink);
    FileSearch search(
        request.pattern, sink, pump, run.StopRequested, ResultCap, workThreads(), FileSearch::Attributes::Later);
    if (chkHardDrives->isChecked()) {
        for (int i = 0; i < drvAvailable->count(); ++i) {
            if (run.ClosingWindow || run.StopRequested)
                break;
            if (!drvAvailable->itemData(i, HardDriveRole).toBool())
                continue;
            drvAvailable->setCurrentIndex(i);
            search.searchDrive(drvAvailable->itemData(i, RootRole).toByteArray());
        }
    } else if (drvAvailable->currentIndex() >= 0) {
        search.searchDrive(drvAvailable->currentData(RootRole).toByteArray());
    }
    sink.flush(true);
}

void frmFindFiles::cmdFind_Click()
{
    FinderRunState& run = finderRunState();
    if (run.running) {
        // Another window's run is still unwinding (this one was shown again meanwhile): start once
        // it has returned, never inside its pump.
        QTimer::singleShot(1, this, &frmFindFiles::cmdFind_Click);
        return;
    }
    Run thisRun(*this);
    try {
        setWindowBusy(this, true);
        txtName->setEnabled(false);
        cmdFind->setEnabled(false);
        drvAvailable->setEnabled(false);
        chkHardDrives->setEnabled(false);
        cmdStop->setEnabled(true);
        if (SearchAnimation)
            SearchAnimation->AniPlay();

        const FindRequest request = findRequestFor(txtName->text());
        run.SearchPattern = request.pattern;
        setWindowTitle(request.caption);
        announceNameChange(this);

        lstResult->clear();
        m_found->clear();
        lstResult->setSorted(false);

        ResultSink sink(lstResult, lblProgress, run.ClosingWindow, m_found);
        searchDrives(request, sink);

        if (!run.ClosingWindow) {
            if (lstResult->count() >= ResultCap)
                Prompter::current().msgBox(resultCapMessage(), Prompter::OkOnly | Prompter::IconInformation, QString());
            showStatusText(lblProgress, filesFoundText(lstResult->count()));
            // Read out even when the text is that of the last search, which the label would not tell.
            announceNameChange(lblProgress);
            ResetSearchControls();
            txtName->setFocus();
        }
    } catch (...) {
        if (!run.ClosingWindow)
            ResetSearchControls();
        // Over before the box shows, as on every other way out.
        thisRun.end();
        ReportError();
    }
}

frmFindFiles::Run::Run(frmFindFiles& window)
    : m_window(window)
{
    finderRunState().running = true;
    m_window.m_walking = true;
}

frmFindFiles::Run::~Run()
{
    end();
}

void frmFindFiles::Run::end()
{
    if (m_ended)
        return;
    m_ended = true;
    FinderRunState& run = finderRunState();
    run.SearchPattern.clear();
    run.ClosingWindow = false;
    run.StopRequested = false;
    run.running = false;
    m_window.m_walking = false;
    setWindowBusy(&m_window, false);
    if (m_window.m_closed)
        m_window.deleteLater();
}

void frmFindFiles::cmdStop_Click()
{
    finderRunState().StopRequested = true;
}

void frmFindFiles::ResetSearchControls()
{
    txtName->setEnabled(true);
    cmdFind->setEnabled(true);
    drvAvailable->setEnabled(true);
    chkHardDrives->setEnabled(true);
    cmdStop->setEnabled(false);
    SyncDriveList();
    if (SearchAnimation) {
        SearchAnimation->AniStop();
        SearchAnimation->AniPlay(1, 0);
    }
}

void frmFindFiles::SyncDriveList()
{
    drvAvailable->setEnabled(!chkHardDrives->isChecked());
}

QByteArray frmFindFiles::rawFolderOf(qsizetype row) const
{
    return lstResult->userValue(row).toByteArray();
}

void frmFindFiles::followRenamedFolder(const QByteArray& from, const QByteArray& to)
{
    // Rows of one folder share its new path, made once: a big list holds few folders.
    struct NewFolder {
        QByteArray raw;
        QByteArray text;
        QString shown;
    };
    QHash<QByteArray, NewFolder> newFolders;
    // A list sorted by its folders sorts once at the end, not a row at a time: a row moving while
    // the pass runs would move the rows it has still to visit.
    const bool sortAgain = lstResult->sorted() && lstResult->sortKey() == 1;
    if (sortAgain)
        lstResult->setSorted(false);
    const qsizetype rows = lstResult->count();
    for (qsizetype row = 1; row <= rows; ++row) {
        const QByteArray folder = rawFolderOf(row);
        if (!folder.startsWith(from) || (folder.size() != from.size() && folder[from.size()] != '/'))
            continue;
        auto known = newFolders.constFind(folder);
        if (known == newFolders.constEnd()) {
            NewFolder moved;
            moved.raw = to + folder.mid(from.size());
            moved.shown = QFile::decodeName(moved.raw);
            moved.text = moved.raw.isValidUtf8() ? moved.raw : moved.shown.toUtf8();
            known = newFolders.insert(folder, std::move(moved));
        }
        lstResult->setUserValue(row, QVariant(known->raw));
        if (const std::int64_t id = lstResult->sourceId(row); m_found->has(id))
            m_found->moved(id, known->raw, known->text);
        // A sourced row reads the cell again from the entry; another holds the text itself.
        lstResult->setSubItem(row, 1, known->shown);
    }
    if (sortAgain)
        lstResult->setSort(true, 1, lstResult->sortOrder());
}

QString frmFindFiles::SelectedPath()
{
    try {
        const qsizetype row = lstResult->selectedItem();
        if (row == 0)
            return QString();
        return joined(lstResult->subItem(row, 1), lstResult->text(row));
    } catch (...) {
        ReportError();
        return QString();
    }
}

void frmFindFiles::cmdCopyPath_Click()
{
    try {
        if (lstResult->selectedCurrentItem() == 0)
            return;
        QGuiApplication::clipboard()->setText(SelectedPath());
        lblCopy->show();
        timHideLabel->start();
    } catch (...) {
        ReportError();
    }
}

void frmFindFiles::timHideLabel_Timer()
{
    lblCopy->hide();
    timHideLabel->stop();
}

void frmFindFiles::cmdDescription_Click()
{
    try {
        const qsizetype row = lstResult->selectedCurrentItem();
        if (row == 0)
            return;
        // The key comes from the name on disk: a name that is not UTF-8 shows as its lookalikes do.
        DescribePath(
            pathTextOfBytes(joined(rawFolderOf(row), lstResult->rawName(row)), QStringLiteral("Cannot describe")));
    } catch (...) {
        ReportError();
    }
}

void frmFindFiles::lstResult_DblClick()
{
    try {
        const qsizetype row = lstResult->selectedCurrentItem();
        if (row == 0)
            return;
        const QByteArray folder = rawFolderOf(row);
        struct stat st;
        // The folder may have gone since the walk. Opening the bare name instead would open
        // whatever of that name lies elsewhere, so the failure is reported and nothing opens.
        if (::lstat(folder.constData(), &st) != 0)
            throw systemError(errno, QStringLiteral("Cannot examine"), lstResult->subItem(row, 1));
        const QByteArray path = joined(folder, lstResult->rawName(row));
        const int code = shellOpen(path);
        if (code == ShellOpener::FileNotFound) {
            Prompter::current().msgBox(QStringLiteral("I'm sorry, but this file cannot be found!"),
                Prompter::OkOnly | Prompter::IconExclamation, QString());
        } else if (code == ShellOpener::NoAssociation) {
            const int answer = Prompter::current().msgBox(
                QStringLiteral("Because this file doesn't have an association, I can't open it.  "
                               "Would you like to try opening it with Notepad?"),
                Prompter::YesNo | Prompter::IconQuestion, QStringLiteral("Cannot Open File"));
            // Unlike Notepad, a text editor may not be set up at all; saying so beats doing nothing.
            if (answer == Prompter::Yes && !openInTextEditor(path))
                Prompter::current().msgBox(couldNotOpenText(QFile::decodeName(path)), Prompter::OkOnly, QString());
        } else if (code == ShellOpener::CouldNotStart) {
            Prompter::current().msgBox(couldNotOpenText(QFile::decodeName(path)), Prompter::OkOnly, QString());
        }
    } catch (...) {
        ReportError();
    }
}

void frmFindFiles::lstResult_AfterLabelEdit(qsizetype index, const QString& newString, bool* cancel)
{
    try {
        if (newString.isEmpty()) {
            *cancel = true;
            return;
        }
        const QByteArray folder = rawFolderOf(index);
        const QByteArray from = joined(folder, lstResult->rawName(index));
        const QString shownTo = joined(lstResult->subItem(index, 1), newString);
        const QByteArray name = QFile::encodeName(newString);
        const QByteArray to = joined(folder, name);
        try {
            if (newString.contains(QLatin1Char('/')) || newString.contains(QChar(0))) {
                throw AppError(EINVAL,
                    QStringLiteral("Cannot rename %1 to %2: a name cannot hold \"/\" or a NUL character")
                        .arg(joined(lstResult->subItem(index, 1), lstResult->text(index)),
                            QString(shownTo).replace(QChar(0), QLatin1String("\\0"))));
            }
            if (const int err = renameNoReplace(from, to); err != 0)
                throw systemError(err, QStringLiteral("Cannot rename %1 to").arg(QFile::decodeName(from)), shownTo);
        } catch (...) {
            // A refused rename leaves the row showing the name on disk, and the focus on the row,
            // so that the next F2 edits it again rather than landing in the name box.
            *cancel = true;
            ReportError();
            lstResult->setSelectedItem(index);
            lstResult->setFocus();
            return;
        }
        lstResult->setRawName(index, name);
        if (const std::int64_t id = lstResult->sourceId(index); m_found->has(id))
            m_found->renamed(id, name, newString.toUtf8());
        if (struct stat st; ::lstat(to.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            followRenamedFolder(from, to);
        // A rename made here takes its descriptions along: the file's own, and for a folder those
        // of everything below it.
        if (dbDescriptions) {
            try {
                rekeyPath(*dbDescriptions, QFile::decodeName(from), QFile::decodeName(to));
            } catch (const AppError& e) {
                throw AppError(e.number,
                    QStringLiteral("%1 was renamed, but its descriptions stay under the old name: %2")
                        .arg(QFile::decodeName(from), e.text));
            }
        }
    } catch (...) {
        ReportError();
    }
}

void frmFindFiles::lstResult_RowMenu(const QPoint& globalPos)
{
    try {
        const qsizetype row = lstResult->selectedItem();
        if (row == 0)
            return;
        // The commands work on the current row when it is selected: the row the menu is for is.
        if (!lstResult->isSelected(row))
            lstResult->setSelected(row, true);
        mnuRow->popup(globalPos);
    } catch (...) {
        ReportError();
    }
}

void frmFindFiles::lstResult_ColumnClick(int column)
{
    try {
        // Size and Modified sort by every row's attributes: fetched at once, on several threads,
        // rather than one row at a time as the sort comes to it.
        if ((column == 3 || column == 4) && lstResult->count() > 0)
            m_found->fetchAll();
        lstResult->sortOnColumnClick(column);
    } catch (...) {
        ReportError();
    }
}

} // namespace bw
