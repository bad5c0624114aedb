#include "finder/AnimateControl.h"
#include "finder/CAnimate.h"
#include "finder/ShowFinder.h"
#include "finder/frmFindFiles.h"
#include "search/DriveList.h"
#include "search/FileSearch.h"
#include "search/SizeAndModifiedText.h"
#include "store/Store.h"
#include "store/TableCursor.h"
#include "support/FakeShellOpener.h"
#include "support/FixtureTree.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreFixture.h"
#include "support/TestClock.h"
#include "widgets/FitText.h"
#include "widgets/ListView.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <functional>
#include <set>
#include <sys/stat.h>

using namespace bw;
using namespace bw::test;

static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

class FixedDrives final : public DriveSource {
public:
    FixedDrives() { DriveSource::install(this); }
    ~FixedDrives() override { DriveSource::reset(); }
    DriveList list;
    DriveList driveList() override { return list; }
};

const QString At = "1/17/2000 3:04:05 PM";

class FinderTest : public StoreFixture {
protected:
    // Every pump is a real one, so that what happens between two entries does not depend on time.
    TestClock clock{TestClock::EveryPump};

    void SetUp() override
    {
        StoreFixture::SetUp();
        FinderFileName.clear();
        disk.file("a.txt", 1500).file("c.txt").folder("docs").file("docs/a.txt", 2048).file("docs/b.txt").seal();
        network.file("a.txt").seal();
        drives.list.entries = {
            {"/net", network.root(), false},
            {"/ [disk]", disk.root(), true},
        };
        drives.list.homeIndex = 1;
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<frmFindFiles*>(w))
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FinderFileName.clear();
        StoreFixture::TearDown();
    }

    // The shown finder window, as showFinderWindow() makes it.
    frmFindFiles* open()
    {
        showFinderWindow();
        frmFindFiles* w = shown();
        EXPECT_NE(w, nullptr);
        return w;
    }
    static frmFindFiles* shown()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<frmFindFiles*>(w); f && !f->isClosed())
                return f;
        return nullptr;
    }
    static void search(frmFindFiles* w, const QString& name)
    {
        w->txtName->setText(name);
        w->cmdFind->click();
    }
    // Runs f whenever rows reach the list during a walk.
    static QMetaObject::Connection onRows(frmFindFiles* w, std::function<void()> f)
    {
        return QObject::connect(w->lstResult->model(), &QAbstractItemModel::rowsInserted, w->lstResult, f);
    }
    static std::set<QString> paths(frmFindFiles* w)
    {
        std::set<QString> out;
        for (qsizetype i = 1; i <= w->lstResult->count(); ++i)
            out.insert(w->lstResult->subItem(i, 1) + "/" + w->lstResult->text(i));
        return out;
    }
    static qsizetype rowNamed(frmFindFiles* w, const QString& folder, const QString& name)
    {
        for (qsizetype i = 1; i <= w->lstResult->count(); ++i)
            if (w->lstResult->text(i) == name && w->lstResult->subItem(i, 1) == folder)
                return i;
        return 0;
    }
    static void selectRow(frmFindFiles* w, qsizetype row)
    {
        w->lstResult->setSelectedItem(row);
        w->lstResult->setSelected(row, true);
    }
    // Ends an in-place edit of the row as the user would: F2, the new text, Enter; then waits for
    // the list to deliver it.
    static void renameInPlace(frmFindFiles* w, qsizetype row, const QString& text)
    {
        int delivered = 0;
        QObject receiver; // takes the connection along on every way out
        QObject::connect(w->lstResult, &ListView::AfterLabelEdit, &receiver, [&] { ++delivered; });
        selectRow(w, row);
        w->lstResult->setFocus();
        ASSERT_TRUE(w->lstResult->startLabelEdit());
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(delivered, 1);
        QCoreApplication::processEvents();
    }
    static void expectIdle(frmFindFiles* w)
    {
        EXPECT_TRUE(w->txtName->isEnabled());
        EXPECT_TRUE(w->cmdFind->isEnabled());
        EXPECT_TRUE(w->chkHardDrives->isEnabled());
        EXPECT_EQ(w->drvAvailable->isEnabled(), !w->chkHardDrives->isChecked());
        EXPECT_FALSE(w->cmdStop->isEnabled());
        auto* clip = w->findChild<AnimateControl*>();
        ASSERT_NE(clip, nullptr);
        EXPECT_FALSE(clip->isPlaying()) << "the animation should stand on its first frame";
        EXPECT_EQ(clip->currentFrame(), 0);
        const FinderRunState& run = finderRunState();
        EXPECT_TRUE(run.SearchPattern.isEmpty());
        EXPECT_FALSE(run.StopRequested);
        EXPECT_FALSE(run.ClosingWindow);
        EXPECT_FALSE(run.running);
    }
    QString diskPath(const char* relative) const { return QFile::decodeName(disk.path(relative)); }
    QString diskRoot() const { return QFile::decodeName(disk.root()); }

    FixtureTree disk;
    FixtureTree network;
    FixedDrives drives;
    FakeShellOpener shell;
};

} // namespace

TEST_F(FinderTest, LoadsIdleWithItsLayout)
{
    ScriptedPrompter prompter;
    frmFindFiles* w = open();
    EXPECT_EQ(w->windowTitle(), "Find: All Files");
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "the window is not resizable";
    EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(w->windowIcon().isNull());
    EXPECT_EQ(w->lblProgress->text(), "Type a file name in the blank to search; click \"Find Now\" to start.");
    EXPECT_TRUE(w->lblCopy->isHidden());
    EXPECT_FALSE(w->chkHardDrives->isChecked());
    EXPECT_FALSE(w->tmrStartSearch->isActive());
    ASSERT_EQ(w->drvAvailable->count(), 2);
    EXPECT_EQ(w->drvAvailable->itemText(0), "/net");
    EXPECT_EQ(w->drvAvailable->currentIndex(), 1) << "the home folder's drive is selected";
    QStringList headers;
    for (int c = 0; c < w->lstResult->columnCount(); ++c)
        headers << w->lstResult->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"Name", "In Folder", "Size", "Modified"}));
    // The clip's first frame stands right of the two search buttons.
    auto* clip = w->findChild<AnimateControl*>();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->pos(), QPoint(w->cmdFind->geometry().right() + 1 + 21, 2 * w->cmdFind->y()));
    expectIdle(w);
    // The tab order of the design.
    const QStringList controls = {
        "lstResult", "txtName", "drvAvailable", "cmdFind", "chkHardDrives", "cmdStop", "cmdDescription", "cmdCopyPath"};
    QStringList order;
    QWidget* at = w->lstResult;
    for (int steps = 0; order.size() < controls.size() && steps < 200; ++steps, at = at->nextInFocusChain()) {
        if (controls.contains(at->objectName()) && !order.contains(at->objectName()))
            order << at->objectName();
    }
    EXPECT_EQ(order, controls);
}

TEST_F(FinderTest, ASearchListsItsRowsAndReturnsIdle)
{
    ScriptedPrompter prompter;
    frmFindFiles* w = open();
    search(w, "a.txt");
    EXPECT_EQ(w->windowTitle(), "Find: Files named a.txt");
    EXPECT_EQ(w->lblProgress->text(), "2 file(s) found");
    ASSERT_EQ(w->lstResult->count(), 2);
    const qsizetype top = rowNamed(w, diskRoot(), "a.txt");
    const qsizetype inDocs = rowNamed(w, diskPath("docs"), "a.txt");
    ASSERT_TRUE(top && inDocs);
    EXPECT_LT(top, inDocs) << "a folder's own matches come before its subfolders'";
    EXPECT_EQ(w->lstResult->subItem(top, 2), "1.5 KB");
    EXPECT_EQ(w->lstResult->subItem(inDocs, 2), "2.04 KB");
    EXPECT_EQ(w->lstResult->subItem(top, 3), At);
    expectIdle(w);

    search(w, "doc");
    EXPECT_EQ(w->windowTitle(), "Find: Files containing doc");
    EXPECT_EQ(paths(w), std::set<QString>({diskPath("docs")}));
    EXPECT_EQ(w->lstResult->subItem(1, 2), "") << "a folder has no size";
    EXPECT_EQ(w->txtName->text(), "doc") << "the box keeps the name, not the pattern";

    // Enter in the name box is the default button.
    w->txtName->setText("c.txt");
    QTest::keyClick(w->txtName, Qt::Key_Return);
    EXPECT_EQ(paths(w), std::set<QString>({diskPath("c.txt")}));
}

TEST_F(FinderTest, AllHardDrivesSearchesTheBracketedEntriesOnly)
{
    ScriptedPrompter prompter;
    frmFindFiles* w = open();
    w->chkHardDrives->setChecked(true);
    EXPECT_FALSE(w->drvAvailable->isEnabled());
    w->drvAvailable->setCurrentIndex(0);
    search(w, "a.txt");
    EXPECT_EQ(paths(w), std::set<QString>({diskPath("a.txt"), diskPath("docs/a.txt")}));
    EXPECT_FALSE(w->drvAvailable->isEnabled());

    w->chkHardDrives->setChecked(false);
    EXPECT_TRUE(w->drvAvailable->isEnabled());
    w->drvAvailable->setCurrentIndex(0);
    search(w, "a.txt");
    EXPECT_EQ(paths(w), std::set<QString>({QFile::decodeName(network.path("a.txt"))}));

    drives.list.entries = {{"/net", network.root(), false}};
    w->close();
    w = open();
    w->chkHardDrives->setChecked(true);
    search(w, "");
    EXPECT_EQ(w->windowTitle(), "Find: All Files");
    EXPECT_EQ(w->lblProgress->text(), "0 file(s) found");
}

TEST_F(FinderTest, TheCapStopsTheListAtTenThousandRows)
{
    FixtureTree many;
    many.folder("f");
    for (int i = 0; i < ResultCap + 5; ++i)
        many.file("f/n" + QByteArray::number(i));
    drives.list.entries = {{"/ [many]", many.root(), true}};
    drives.list.homeIndex = 0;
    MonotonicClock::reset(); // a pump every 10 ms, as in use
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    frmFindFiles* w = open();
    search(w, "n*");
    EXPECT_EQ(w->lstResult->count(), ResultCap);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(
        prompter.calls()[0].text, "The number of files found exceeds the maximum allowed.  Please refine your search.");
    EXPECT_EQ(prompter.calls()[0].flags, Prompter::OkOnly | Prompter::IconInformation);
    EXPECT_EQ(w->lblProgress->text(), "10000 file(s) found");
}

TEST_F(FinderTest, StopKeepsTheRowsFoundSoFar)
{
    ScriptedPrompter prompter;
    frmFindFiles* w = open();
    bool sawRunning = false;
    onRows(w, [&] {
        if (w->lstResult->count() < 2 || sawRunning)
            return;
        sawRunning = true;
        EXPECT_TRUE(w->cmdStop->isEnabled());
        EXPECT_FALSE(w->cmdFind->isEnabled());
        EXPECT_TRUE(w->findChild<AnimateControl*>()->isPlaying());
        QTest::keyClick(w, Qt::Key_Escape); // the cancel button
    });
    search(w, "");
    EXPECT_TRUE(sawRunning);
    EXPECT_EQ(w->lstResult->count(), 2);
    EXPECT_EQ(w->lblProgress->text(), "2 file(s) found");
    expectIdle(w);
}

TEST_F(FinderTest, ClosingDuringAWalkIsQuietAndTheNextWindowIsIdle)
{
    ScriptedPrompter prompter; // any box fails the test
    QPointer<frmFindFiles> w = open();
    onRows(w, [&] {
        if (w->lstResult->count() == 2)
            w->close();
    });
    search(w, "");
    ASSERT_TRUE(w) << "the window went while its run was on the stack";
    EXPECT_TRUE(w->isHidden());
    EXPECT_EQ(w->lstResult->count(), 2) << "the unwinding walk wrote to the closed window";
    QTRY_VERIFY(!w);
    const FinderRunState& run = finderRunState();
    EXPECT_TRUE(run.SearchPattern.isEmpty());
    EXPECT_FALSE(run.StopRequested || run.ClosingWindow || run.running);

    frmFindFiles* again = open();
    EXPECT_EQ(again->lstResult->count(), 0);
    EXPECT_TRUE(again->txtName->text().isEmpty());
    EXPECT_EQ(again->windowTitle(), "Find: All Files");
    EXPECT_FALSE(again->chkHardDrives->isChecked());
    expectIdle(again);
}

TEST_F(FinderTest, AHandedOverNameSearchesEveryHardDriveByItself)
{
    ScriptedPrompter prompter;
    FinderFileName = "a.txt";
    frmFindFiles* w = open();
    QTRY_COMPARE(w->lblProgress->text(), QString("2 file(s) found"));
    EXPECT_EQ(w->windowTitle(), "Find: Files named a.txt");
    EXPECT_EQ(w->txtName->text(), "a.txt");
    EXPECT_TRUE(w->chkHardDrives->isChecked());
    EXPECT_TRUE(FinderFileName.isEmpty());
    EXPECT_EQ(paths(w), std::set<QString>({diskPath("a.txt"), diskPath("docs/a.txt")}));
    EXPECT_FALSE(w->tmrStartSearch->isActive());
    expectIdle(w);
}

TEST_F(FinderTest, AHandoverDuringAWalkStopsItAndStartsAfresh)
{
    ScriptedPrompter prompter;
    frmFindFiles* w = open();
    QString countShown;
    onRows(w, [&] {
        if (w->lstResult->count() != 2 || !FinderFileName.isEmpty() || !countShown.isEmpty())
            return;
        FinderFileName = "b.txt";
        w->Form_Activate();
        countShown = "asked";
    });
    // What the status shows when the new run empties the list.
    QObject::connect(w->lstResult->model(), &QAbstractItemModel::modelAboutToBeReset, w, [&] {
        if (countShown == "asked")
            countShown = w->lblProgress->text();
    });
    search(w, "");
    QTRY_COMPARE(w->windowTitle(), QString("Find: Files named b.txt"));
    QTRY_VERIFY(!finderRunState().running);
    EXPECT_EQ(countShown, "2 file(s) found") << "the stopped run's count";
    EXPECT_EQ(paths(w), std::set<QString>({diskPath("docs/b.txt")}));
    EXPECT_EQ(w->lblProgress->text(), "1 file(s) found");
}

TEST_F(FinderTest, RowCommandsNeedASelectedCurrentRow)
{
    ScriptedPrompter prompter; // describe would ask
    frmFindFiles* w = open();
    QGuiApplication::clipboard()->setText("before");
    auto tryAll = [&] {
        w->cmdCopyPath->click();
        w->cmdDescription->click();
        w->lstResult_DblClick();
    };
    tryAll(); // an empty list
    search(w, "a.txt");
    w->lstResult->setSelectedItem(1);
    w->lstResult->setSelected(1, false);
    tryAll();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_TRUE(w->lblCopy->isHidden());
    EXPECT_TRUE(shell.opened.empty());
    EXPECT_TRUE(prompter.calls().empty());
}

TEST_F(FinderTest, CopyAndDescribeTheCurrentRow)
{
    ScriptedPrompter prompter;
    frmFindFiles* w = open();
    search(w, "a.txt");
    selectRow(w, rowNamed(w, diskPath("docs"), "a.txt"));
    EXPECT_EQ(w->SelectedPath(), diskPath("docs/a.txt"));
    w->cmdCopyPath->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), diskPath("docs/a.txt"));
    EXPECT_FALSE(w->lblCopy->isHidden());
    EXPECT_TRUE(w->timHideLabel->isActive());
    EXPECT_EQ(w->timHideLabel->interval(), 5000);
    w->timHideLabel_Timer(); // what its timeout does
    EXPECT_TRUE(w->lblCopy->isHidden());
    EXPECT_FALSE(w->timHideLabel->isActive());

    prompter.type("Budget notes").answer(Prompter::No);
    w->cmdDescription->click();
    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_EQ(prompter.calls()[0].title, "Create Description for a.txt");
    const std::vector<Row> rows = readRows(folder() + "/Blurbase.mdb");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].key, diskPath("docs/a.txt"));
    EXPECT_EQ(rows[0].description, "Budget notes");

    // A row in the root of a drive.
    drives.list.entries = {{"/ [root]", "/", true}};
    w->lstResult->clear();
    w->lstResult->addRows({ListRow{{"vmlinuz", "/", "", ""}, "vmlinuz", QVariant(QByteArray("/"))}});
    selectRow(w, 1);
    EXPECT_EQ(w->SelectedPath(), "/vmlinuz");
}

// The Description button decoded the name with replacement characters, so bad\xff.jpg and
// bad\xfe.jpg shared one description. Such a name is refused before anything is typed.
TEST_F(FinderTest, DescribeRefusesANameThatIsNotUtf8)
{
    disk.file("bad\xff.jpg").file("bad\xfe.jpg").seal();
    ScriptedPrompter quiet;
    frmFindFiles* w = open();
    search(w, "bad*");
    ASSERT_EQ(w->lstResult->count(), 2);
    for (qsizetype row = 1; row <= 2; ++row) {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Ok);
        selectRow(w, row);
        w->cmdDescription->click();
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].title, "Error!");
        EXPECT_TRUE(prompter.calls()[0].text.contains(diskRoot() + "/bad\\x"))
            << prompter.calls()[0].text.toStdString();
    }
    EXPECT_TRUE(readRows(folder() + "/Blurbase.mdb").empty());
}

TEST_F(FinderTest, OpenAsksTheShellAndOffersTheTextEditor)
{
    struct Case {
        const char* name;
        int code;
        int answer; // 0: no box
        const char* text;
        int flags;
        const char* title;
        bool edited;
    } cases[] = {
        {"started", ShellOpener::Started, 0, "", 0, "", false},
        {"missing", ShellOpener::FileNotFound, Prompter::Ok, "I'm sorry, but this file cannot be found!", 0x30, "",
            false},
        {"no association, Yes", ShellOpener::NoAssociation, Prompter::Yes,
            "Because this file doesn't have an association, I can't open it.  Would you like to try opening it "
            "with Notepad?",
            0x24, "Cannot Open File", true},
        {"no association, No", ShellOpener::NoAssociation, Prompter::No,
            "Because this file doesn't have an association, I can't open it.  Would you like to try opening it "
            "with Notepad?",
            0x24, "Cannot Open File", false},
        // A failed start, and an editor that is not there, say so instead of doing nothing.
        {"could not start", ShellOpener::CouldNotStart, Prompter::Ok, "", 0, "", false},
        {"no association, Yes, no editor", ShellOpener::NoAssociation, Prompter::Yes,
            "Because this file doesn't have an association, I can't open it.  Would you like to try opening it "
            "with Notepad?",
            0x24, "Cannot Open File", true},
    };
    frmFindFiles* w = nullptr;
    {
        ScriptedPrompter quiet;
        w = open();
        search(w, "a.txt");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompter prompter;
        if (c.answer)
            prompter.answer(c.answer);
        const bool noEditor = std::string(c.name).ends_with("no editor");
        if (noEditor)
            prompter.answer(Prompter::Ok);
        shell.result = c.code;
        shell.editorStarts = !noEditor;
        shell.opened.clear();
        shell.edited.clear();
        selectRow(w, rowNamed(w, diskPath("docs"), "a.txt"));
        w->lstResult_DblClick();
        ASSERT_EQ(shell.opened.size(), 1u);
        EXPECT_EQ(shell.opened[0], disk.path("docs/a.txt"));
        const QString couldNotOpen
            = "I'm sorry, but " + QFile::decodeName(disk.path("docs/a.txt")) + " could not be opened.";
        if (c.code == ShellOpener::CouldNotStart) {
            ASSERT_EQ(prompter.calls().size(), 1u);
            EXPECT_EQ(prompter.calls()[0].text, couldNotOpen);
        } else if (c.answer) {
            ASSERT_EQ(prompter.calls().size(), noEditor ? 2u : 1u);
            if (noEditor) {
                EXPECT_EQ(prompter.calls()[1].text, couldNotOpen);
            }
            EXPECT_EQ(prompter.calls()[0].text, c.text);
            EXPECT_EQ(prompter.calls()[0].flags, c.flags);
            EXPECT_EQ(prompter.calls()[0].title, c.title);
        }
        EXPECT_EQ(shell.edited, c.edited ? std::vector<QByteArray>{disk.path("docs/a.txt")} : std::vector<QByteArray>{})
            << c.name;
    }

    // A folder that went since the walk: its failure, and nothing of that name elsewhere opens.
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    shell.opened.clear();
    const qsizetype row = rowNamed(w, diskPath("docs"), "a.txt");
    ASSERT_EQ(::unlink(disk.path("docs/a.txt").constData()), 0);
    ASSERT_EQ(::unlink(disk.path("docs/b.txt").constData()), 0);
    ASSERT_EQ(::rmdir(disk.path("docs").constData()), 0);
    selectRow(w, row);
    w->lstResult_DblClick();
    EXPECT_TRUE(shell.opened.empty());
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_TRUE(prompter.calls()[0].text.contains(diskPath("docs"))) << prompter.calls()[0].text.toStdString();
}

TEST_F(FinderTest, RenameOnDiskNeverReplacesAFile)
{
    disk.file("bad\xff.txt").seal();
    ScriptedPrompter quiet;
    frmFindFiles* w = open();
    search(w, "*.txt");
    auto rename = [&](qsizetype row, const QString& text) { renameInPlace(w, row, text); };
    struct stat st;
    auto exists = [&](const char* relative) { return ::lstat(disk.path(relative).constData(), &st) == 0; };

    const qsizetype a = rowNamed(w, diskRoot(), "a.txt");
    rename(a, "renamed.txt");
    EXPECT_EQ(w->lstResult->text(a), "renamed.txt");
    EXPECT_EQ(w->lstResult->subItem(a, 1), diskRoot()) << "the renamed row keeps its other cells";
    EXPECT_EQ(w->lstResult->subItem(a, 2), "1.5 KB");
    EXPECT_TRUE(exists("renamed.txt"));
    EXPECT_FALSE(exists("a.txt"));

    rename(a, "");
    EXPECT_EQ(w->lstResult->text(a), "renamed.txt") << "an empty name keeps the old one";
    EXPECT_TRUE(exists("renamed.txt"));

    {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Ok);
        rename(a, "c.txt");
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].text,
            errorBoxText(
                EEXIST, "Cannot rename " + diskPath("renamed.txt") + " to " + diskPath("c.txt") + ": File exists"));
        EXPECT_TRUE(exists("renamed.txt"));
        EXPECT_TRUE(exists("c.txt"));
        EXPECT_EQ(w->lstResult->text(a), "renamed.txt") << "the row shows the name on disk";
        EXPECT_EQ(QApplication::focusWidget(), w->lstResult) << "the focus is back on the row";
        EXPECT_EQ(w->lstResult->selectedItem(), a);
    }
    {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Ok);
        rename(rowNamed(w, diskPath("docs"), "b.txt"), "sub/b.txt");
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_TRUE(prompter.calls()[0].text.contains("cannot hold \"/\""));
        EXPECT_TRUE(exists("docs/b.txt"));
    }
    {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Ok);
        EXPECT_NE(rowNamed(w, diskPath("docs"), "b.txt"), 0) << "the refused name is not shown";
        rename(rowNamed(w, diskPath("docs"), "b.txt"), QString("b") + QChar(0) + "x.txt");
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_TRUE(prompter.calls()[0].text.contains("to " + diskPath("docs") + "/b\\0x.txt: a name cannot hold"))
            << prompter.calls()[0].text.toStdString();
        EXPECT_TRUE(prompter.calls()[0].text.contains("NUL character"));
        EXPECT_TRUE(exists("docs/b.txt"));
    }
    // A name that is not UTF-8 is renamed through its bytes.
    rename(rowNamed(w, diskRoot(), QFile::decodeName("bad\xff.txt")), "good.txt");
    EXPECT_TRUE(exists("good.txt"));
    EXPECT_FALSE(exists("bad\xff.txt"));
}

TEST_F(FinderTest, RowsBelowARenamedFolderFollowIt)
{
    // docs2 begins with the renamed folder's name but is not below it.
    disk.folder("docs/sub").file("docs/sub/deep.txt", 3000).folder("docs2").file("docs2/a.txt", 1500).seal();
    ScriptedPrompter quiet;
    frmFindFiles* w = open();
    search(w, "*");
    const qsizetype folder = rowNamed(w, diskRoot(), "docs");
    const qsizetype inside = rowNamed(w, diskPath("docs"), "a.txt");
    const qsizetype deeper = rowNamed(w, diskPath("docs/sub"), "deep.txt");
    const qsizetype outside = rowNamed(w, diskPath("docs2"), "a.txt");
    ASSERT_NE(folder, 0);
    ASSERT_NE(inside, 0);
    ASSERT_NE(deeper, 0);
    ASSERT_NE(outside, 0);
    const QStringList outsideCells = w->lstResult->rowCells({outside})[0];

    {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Ok);
        renameInPlace(w, folder, "docs2");
        ASSERT_EQ(prompter.calls().size(), 1u) << "the rename is refused";
        EXPECT_EQ(w->lstResult->subItem(inside, 1), diskPath("docs")) << "a refused rename moves nothing";
        EXPECT_EQ(w->lstResult->subItem(deeper, 1), diskPath("docs/sub"));
    }

    // Sorted by folder, the rows that follow move past docs2's.
    w->lstResult_ColumnClick(2);
    ASSERT_LT(rowNamed(w, diskPath("docs"), "a.txt"), rowNamed(w, diskPath("docs2"), "a.txt"));
    renameInPlace(w, rowNamed(w, diskRoot(), "docs"), "papers");
    struct {
        const char* name;
        const char* folder;
        const char* file;
        QString size;
    } cases[] = {
        {"inside", "papers", "a.txt", "2.04 KB"},
        {"two levels down", "papers/sub", "deep.txt", "3 KB"},
        {"the folder's namesake", "docs2", "a.txt", "1.5 KB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype row = rowNamed(w, diskPath(c.folder), c.file);
        ASSERT_NE(row, 0);
        EXPECT_EQ(w->lstResult->subItem(row, 2), c.size);
        shell.opened.clear();
        selectRow(w, row);
        w->lstResult_DblClick();
        EXPECT_EQ(shell.opened, std::vector<QByteArray>{disk.path(QByteArray(c.folder) + "/" + c.file)})
            << "opens what is on disk now";
    }
    EXPECT_GT(rowNamed(w, diskPath("papers"), "a.txt"), rowNamed(w, diskPath("docs2"), "a.txt"));
    EXPECT_EQ(w->lstResult->rowCells({rowNamed(w, diskPath("docs2"), "a.txt")})[0], outsideCells);
    // The sort by Size reads every row: none of those below went missing.
    w->lstResult_ColumnClick(3);
    EXPECT_EQ(w->lstResult->subItem(rowNamed(w, diskPath("papers/sub"), "deep.txt"), 2), "3 KB");
}

TEST_F(FinderTest, ARenameTakesItsDescriptionsAlong)
{
    auto describe = [](const QString& key) {
        rsDescriptions->addNew();
        rsDescriptions->setField("File Name", key);
        rsDescriptions->setField("Description", "about " + key.section('/', -1));
        rsDescriptions->setField("Date Created", "2024-03-01 00:00:00");
        rsDescriptions->update();
    };
    for (const QString& key :
        {diskPath("docs"), diskPath("docs/a.txt"), diskPath("docs/b.txt"), diskPath("c.txt"), QString("a.txt")})
        describe(key);
    ScriptedPrompter quiet;
    frmFindFiles* w = open();
    search(w, "*");
    bool cancel = false;
    w->lstResult_AfterLabelEdit(rowNamed(w, diskRoot(), "docs"), "papers", &cancel);
    w->lstResult_AfterLabelEdit(rowNamed(w, diskRoot(), "c.txt"), "see.txt", &cancel);
    QStringList keys;
    for (const Row& r : rows())
        keys << r.key;
    EXPECT_EQ(keys,
        (QStringList{
            diskPath("papers"), diskPath("papers/a.txt"), diskPath("papers/b.txt"), diskPath("see.txt"), "a.txt"}));
    rsDescriptions->seek(diskPath("papers/b.txt"));
    EXPECT_EQ(rsDescriptions->text("Description"), "about b.txt");

    // A description already kept under the new name (its file long gone): the file is renamed, its
    // descriptions stay, and the box says both.
    describe(diskPath("docs"));
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    // Called straight, the handler leaves the row's text to the list: the row still reads "docs".
    w->lstResult_AfterLabelEdit(rowNamed(w, diskRoot(), "docs"), "docs", &cancel);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_TRUE(prompter.calls()[0].text.contains(diskPath("papers") + " was renamed, but its descriptions stay"))
        << prompter.calls()[0].text.toStdString();
    struct stat st;
    EXPECT_EQ(::lstat(disk.path("docs").constData(), &st), 0);
    rsDescriptions->seek(diskPath("papers/a.txt"));
    EXPECT_FALSE(rsDescriptions->noMatch());
}

namespace {

std::time_t localTime(int year, int month, int day)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = 12;
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

} // namespace

// Size and Modified sorted as text: "10 KB" came before "9 KB", "5000000 KB" before "82.79 KB",
// and August 2019 after April 2021. They sort by bytes and by time, and the cells keep their texts.
// Ctrl and a column's number sorts by it as a click on its header does.
TEST_F(FinderTest, SizesSortByBytesAndDatesByTime)
{
    ScriptedPrompter prompter;
    frmFindFiles* w = open();
    w->lstResult_ColumnClick(3); // an empty list: nothing
    EXPECT_FALSE(w->lstResult->sorted());
    disk.file("small.bin", 82'790, localTime(2021, 4, 1))
        .file("huge.bin", 5'000'000'000, localTime(2019, 8, 1))
        .file("nine.bin", 9'000, localTime(2020, 4, 1))
        .file("ten.bin", 10'000, localTime(2020, 4, 2))
        .folder("dir.bin", localTime(2022, 1, 1))
        .seal();
    search(w, "*.bin");
    w->lstResult->setFocus();
    auto names = [&] {
        QStringList out;
        for (qsizetype i = 1; i <= w->lstResult->count(); ++i)
            out << w->lstResult->text(i);
        return out;
    };
    struct Case {
        const char* name;
        Qt::Key key;
        int sortOrder;
        QStringList names;
    } cases[] = {
        {"Size ascending, a folder first", Qt::Key_3, 0, {"dir.bin", "nine.bin", "ten.bin", "small.bin", "huge.bin"}},
        {"Size descending", Qt::Key_3, 1, {"huge.bin", "small.bin", "ten.bin", "nine.bin", "dir.bin"}},
        {"Modified ascending", Qt::Key_4, 0, {"huge.bin", "nine.bin", "ten.bin", "small.bin", "dir.bin"}},
        {"Modified descending", Qt::Key_4, 1, {"dir.bin", "small.bin", "ten.bin", "nine.bin", "huge.bin"}},
        {"Name ascending", Qt::Key_1, 0, {"dir.bin", "huge.bin", "nine.bin", "small.bin", "ten.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(w->lstResult, c.key, Qt::ControlModifier);
        EXPECT_TRUE(w->lstResult->sorted());
        EXPECT_EQ(w->lstResult->sortKey(), c.key - Qt::Key_1);
        EXPECT_EQ(w->lstResult->sortOrder(), c.sortOrder);
        EXPECT_EQ(names(), c.names);
        const QString state = w->lstResult->model()
                                  ->headerData(c.key - Qt::Key_1, Qt::Horizontal, Qt::AccessibleDescriptionRole)
                                  .toString();
        EXPECT_TRUE(state.startsWith(c.sortOrder == 0 ? "Sorted ascending." : "Sorted descending."))
            << state.toStdString();
        EXPECT_EQ(QApplication::focusWidget(), w->lstResult);
    }
    const qsizetype huge = rowNamed(w, diskRoot(), "huge.bin");
    EXPECT_EQ(w->lstResult->subItem(huge, 2), sizeText(5'000'000'000)) << "the cell keeps its text";
    EXPECT_EQ(w->lstResult->subItem(huge, 3), modifiedText(localTime(2019, 8, 1)));
    search(w, "*.bin");
    EXPECT_FALSE(w->lstResult->sorted()) << "every run turns sorting off";
    EXPECT_EQ(w->lstResult->sortKey(), 0);
    EXPECT_EQ(w->lstResult->sortOrder(), 0);
    EXPECT_FALSE(w->lstResult->model()
                     ->headerData(0, Qt::Horizontal, Qt::AccessibleDescriptionRole)
                     .toString()
                     .startsWith("Sorted"));
}

// The walk lists a match by its name; the list fetches sizes and times for the rows it shows, and
// for all of them when it sorts by Size or Modified, also when sorted during the walk. A file
// removed after it was listed, before its row was shown, shows no size and no time and sorts after
// every row that has them, as neither a file nor a folder.
TEST_F(FinderTest, RowsSortByAttributesFetchedAfterTheyWereListed)
{
    ScriptedPrompter prompter;
    frmFindFiles* w = open();
    constexpr int Files = 300; // several screenfuls
    for (int i = 0; i < Files; ++i) {
        const int rank = (i * 7) % Files; // sizes and times in another order than the names
        disk.file("n" + QByteArray::number(i) + ".bin", 1000 + rank, localTime(2020, 1, 1) + rank * 60);
    }
    disk.seal();
    auto names = [&] {
        QStringList out;
        for (qsizetype i = 1; i <= w->lstResult->count(); ++i)
            out << w->lstResult->text(i);
        return out;
    };
    auto bySize = [&](const QString& gone) {
        std::vector<std::pair<int, QString>> ranked;
        for (int i = 0; i < Files; ++i) {
            const QString name = QString("n%1.bin").arg(i);
            if (name != gone)
                ranked.emplace_back((i * 7) % Files, name);
        }
        std::sort(ranked.begin(), ranked.end());
        QStringList out;
        for (const auto& [rank, name] : ranked)
            out << name;
        if (!gone.isEmpty())
            out << gone;
        return out;
    };

    // Sorted by Size while the rows still come in.
    bool sortedDuringTheWalk = false;
    const QMetaObject::Connection c = onRows(w, [&] {
        if (!sortedDuringTheWalk && w->lstResult->count() < Files) {
            sortedDuringTheWalk = true;
            QTimer::singleShot(0, w, [w] { w->lstResult_ColumnClick(3); });
        }
    });
    search(w, "n*.bin");
    QObject::disconnect(c);
    ASSERT_TRUE(sortedDuringTheWalk);
    ASSERT_EQ(w->lstResult->count(), Files);
    EXPECT_TRUE(w->lstResult->sorted());
    EXPECT_EQ(names(), bySize(QString()));

    search(w, "n*.bin");
    ASSERT_EQ(w->lstResult->count(), Files);
    const QString last = w->lstResult->text(Files); // listed last: its row was never shown
    ASSERT_EQ(std::remove(disk.path(QFile::encodeName(last)).constData()), 0);
    // Size is still the key from the last run: the first press sorts descending.
    QTest::keyClick(w->lstResult, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(w->lstResult->sortOrder(), 1);
    QStringList descending = bySize(last);
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(names(), descending) << "Size descending, the gone file first";
    QTest::keyClick(w->lstResult, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(names(), bySize(last)) << "Size ascending, the gone file last";
    const qsizetype gone = Files;
    EXPECT_EQ(w->lstResult->text(gone), last);
    EXPECT_EQ(w->lstResult->subItem(gone, 1), diskRoot()) << "its folder still shows";
    EXPECT_EQ(w->lstResult->subItem(gone, 2), "");
    EXPECT_EQ(w->lstResult->subItem(gone, 3), "");
    EXPECT_EQ(w->lstResult->subItem(1, 2), sizeText(1000)) << "the smallest file has its size";
    EXPECT_EQ(w->lstResult->subItem(1, 3), modifiedText(localTime(2020, 1, 1)));
    QTest::keyClick(w->lstResult, Qt::Key_4, Qt::ControlModifier);
    QStringList byTime = bySize(last); // sizes and times rank alike
    EXPECT_EQ(names(), byTime) << "Modified ascending";
    QTest::keyClick(w->lstResult, Qt::Key_4, Qt::ControlModifier);
    std::reverse(byTime.begin(), byTime.end());
    EXPECT_EQ(names(), byTime) << "Modified descending, the gone file first";
    EXPECT_EQ(w->lblProgress->text(), filesFoundText(Files)) << "the gone file was listed and counted";
}

// Enter on a row re-ran the search, dropped the selection and put the focus in "Named:". It opens
// the row now, as a double click does; the Menu key and Shift+F10 open the row's commands.
TEST_F(FinderTest, TheKeyboardOpensARowAndItsCommands)
{
    ScriptedPrompter quiet;
    frmFindFiles* w = open();
    search(w, "a.txt");
    const qsizetype row = rowNamed(w, diskPath("docs"), "a.txt");
    ASSERT_NE(row, 0);
    w->lstResult->setFocus();
    selectRow(w, row);
    shell.opened.clear();
    QTest::keyClick(w->lstResult, Qt::Key_Return);
    EXPECT_EQ(shell.opened, std::vector<QByteArray>{disk.path("docs/a.txt")});
    EXPECT_EQ(w->lstResult->selectedCurrentItem(), row) << "the selection stays";
    EXPECT_EQ(QApplication::focusWidget(), w->lstResult) << "the focus stays";
    EXPECT_TRUE(finderRunState().SearchPattern.isEmpty()) << "no new search";

    // The header stands before the rows in the tab order.
    QTest::keyClick(w->lstResult, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), w->lstResult->header());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w->lstResult);

    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"Menu key", Qt::Key_Menu, {}}, {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier}};
    for (const Case& c : keys) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(w->lstResult, c.key, c.modifiers);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->mnuRow->isVisible(); }));
        QStringList captions;
        for (QAction* a : w->mnuRow->actions())
            if (!a->isSeparator())
                captions << a->text();
        EXPECT_EQ(captions,
            QStringList({"&Open", QString::fromUtf8("&Description\u2026"), "&Rename", "&Copy Path to Clipboard"}));
        w->mnuRow->hide();
    }
    struct Command {
        const char* name;
        QAction* action;
        std::function<void()> check;
    } commands[] = {
        {"Open", w->mnuRowOpen, [&] { EXPECT_EQ(shell.opened, std::vector<QByteArray>{disk.path("docs/a.txt")}); }},
        {"Copy Path", w->mnuRowCopyPath,
            [&] { EXPECT_EQ(QGuiApplication::clipboard()->text(), diskPath("docs/a.txt")); }},
        {"Rename", w->mnuRowRename,
            [&] {
                EXPECT_TRUE(w->lstResult->isEditing());
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                EXPECT_FALSE(w->lstResult->isEditing());
            }},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        shell.opened.clear();
        selectRow(w, row);
        c.action->trigger();
        c.check();
    }
    {
        ScriptedPrompter prompter;
        prompter.type("");
        w->mnuRowDescription->trigger();
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].title, "Create Description for a.txt");
    }
}

// At its designed 640 twips (43 pixels) the Size column showed "2.39…" in the system's face. The
// columns are now sized from the list's face, within the window's fixed width.
TEST_F(FinderTest, SizesAndDatesFitTheirColumns)
{
    struct Case {
        const char* name;
        QLocale locale;
    } cases[] = {
        {"en_US", QLocale(QLocale::English, QLocale::UnitedStates)},
        {"de_DE", QLocale(QLocale::German, QLocale::Germany)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLocale::setDefault(c.locale);
        frmFindFiles* w = open();
        ListView* list = w->lstResult;
        const QFontMetrics metrics(list->font());
        EXPECT_LT(metrics.horizontalAdvance(sizeText(9'999'999'990)), list->columnWidth(2));
        EXPECT_LT(metrics.horizontalAdvance(sizeText(2'390)), list->columnWidth(2));
        std::tm fields{};
        fields.tm_year = 100;
        fields.tm_mon = 11;
        fields.tm_mday = 28;
        fields.tm_hour = 22;
        fields.tm_min = 58;
        fields.tm_sec = 58;
        fields.tm_isdst = -1;
        EXPECT_LT(metrics.horizontalAdvance(modifiedText(std::mktime(&fields))), list->columnWidth(3));
        int total = 0;
        for (int column = 0; column < 4; ++column)
            total += list->columnWidth(column);
        EXPECT_LE(total, list->viewport()->width()) << "no column may reach past the list";
        EXPECT_GE(list->columnWidth(1), metrics.averageCharWidth() * 6);
        w->close();
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

namespace {

QAccessibleInterface* accessible(QObject* object)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(face, nullptr);
    return face;
}

} // namespace

// The drive list was named by the drive it showed and not tied to "Look in:", and the result list
// was an unnamed tree whose headers had no names while it was empty.
TEST_F(FinderTest, ControlsHaveTheNamesOfTheirLabels)
{
    frmFindFiles* w = open();
    EXPECT_EQ(accessible(w->txtName)->text(QAccessible::Name), "Named:");
    // On Linux a drop-down list's name is its current text, and the reader takes its label from
    // the "labelled by" relation.
    QAccessibleInterface* drives = accessible(w->drvAvailable);
    bool labelled = false;
    for (const auto& [other, relation] : drives->relations(QAccessible::Label))
        labelled = labelled || other->object() == w->findChild<QLabel*>("lblLook");
    EXPECT_TRUE(labelled) << "the drive list is labelled by \"Look in:\"";
    QAccessibleInterface* list = accessible(w->lstResult);
    EXPECT_EQ(list->text(QAccessible::Name), "Found files");
    ASSERT_NE(list->tableInterface(), nullptr);
    QStringList headers;
    for (int column = 0; column < list->tableInterface()->columnCount(); ++column)
        headers << list->tableInterface()->columnDescription(column);
    EXPECT_EQ(headers, (QStringList{"Name", "In Folder", "Size", "Modified"}));
}

// A long "Searching …" line was cut at the window's edge with no way to read the rest.
TEST_F(FinderTest, AStatusCutAtTheEdgeShowsWholeAsTooltip)
{
    frmFindFiles* w = open();
    const QString deep = "Searching /" + QString("a rather long folder name/").repeated(12);
    showStatusText(w->lblProgress, deep);
    // It ran off the window's edge: it is cut in its middle to end there.
    EXPECT_TRUE(w->lblProgress->text().contains(QChar(0x2026))) << w->lblProgress->text().toStdString();
    EXPECT_TRUE(w->lblProgress->text().startsWith("Searching /a rather"));
    EXPECT_LE(w->lblProgress->geometry().right(), w->width());
    EXPECT_EQ(w->lblProgress->toolTip(), deep);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w->lblProgress)->text(QAccessible::Name), deep);
    showStatusText(w->lblProgress, "Searching /tmp");
    EXPECT_EQ(w->lblProgress->toolTip(), QString());
}

// Nothing told a screen reader that a search was running. The window is a frame that reads as busy
// while it searches, its status line is a status bar, and the drive list is named by its label.
// (That the caption and the status line are read out as they change is read through AT-SPI in
// tests/e2e/atspi.)
TEST_F(FinderTest, AScreenReaderFindsTheWindowBusyWhileItSearches)
{
    ScriptedPrompter prompter;
    frmFindFiles* w = open();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w->lblProgress)->role(), QAccessible::StatusBar);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w->drvAvailable)->text(QAccessible::Name), "Look in:");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w->drvAvailable)->text(QAccessible::Value),
        w->drvAvailable->currentText());
    std::vector<bool> busyDuringWalk;
    const QMetaObject::Connection during = onRows(w, [&] { busyDuringWalk.push_back(window->state().busy); });
    search(w, "a.txt");
    QObject::disconnect(during);
    ASSERT_FALSE(busyDuringWalk.empty());
    EXPECT_TRUE(busyDuringWalk.front()) << "busy while it searches";
    EXPECT_FALSE(window->state().busy) << "and no longer once done";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w->lblProgress)->text(QAccessible::Name), w->lblProgress->text());
}

// Find Now and Stop pressed as a screen reader presses them (their Press actions): the press
// returns before the walk starts, so that the reader's call is answered; while the walk runs,
// Stop reads as enabled, and its Press ends the walk with the rows found so far.
TEST_F(FinderTest, AScreenReaderPressesFindNowAndStop)
{
    ScriptedPrompter prompter;
    frmFindFiles* w = open();
    const FinderRunState& run = finderRunState();
    bool stopUsable = false;
    bool stopPressed = false;
    onRows(w, [&] {
        if (w->lstResult->count() < 2 || stopPressed)
            return;
        stopPressed = true;
        QAccessibleInterface* stop = accessible(w->cmdStop);
        stopUsable = !stop->state().disabled && stop->actionInterface()->actionNames().contains("Press");
        stop->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(run.StopRequested);
    });
    accessible(w->cmdFind)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(run.running) << "the press returned before the walk began";
    EXPECT_EQ(w->lstResult->count(), 0);
    QTRY_VERIFY(stopPressed);
    QTRY_VERIFY(!run.running);
    EXPECT_TRUE(stopUsable) << "Stop reads as enabled while the walk runs";
    EXPECT_EQ(w->lstResult->count(), 2);
    EXPECT_EQ(w->lblProgress->text(), "2 file(s) found");
    expectIdle(w);
}

// "Copy Path to Clipboard" showed smaller type than "Description" beside it: every button of the
// finder has the window's type, and its caption fits.
TEST_F(FinderTest, ButtonsShareOneSizeOfType)
{
    ScriptedPrompter prompter;
    frmFindFiles* w = open();
    for (QPushButton* button : w->findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_EQ(button->font().pointSizeF(), w->font().pointSizeF());
        EXPECT_LE(button->sizeHint().width(), button->width());
        EXPECT_FALSE(button->geometry().intersects(w->chkHardDrives->geometry()));
    }
}
