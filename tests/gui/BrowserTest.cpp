#include "browser/Readme.h"
#include "browser/frmAbout.h"
#include "browser/frmFind.h"
#include "finder/ShowFinder.h"
#include "finder/frmFindFiles.h"
#include "store/Database.h"
#include "store/Store.h"
#include "support/FakeShellOpener.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreFixture.h"
#include "widgets/ListView.h"
#include "widgets/PictureBox.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using namespace bw;
using namespace bw::test;

static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString Day = "2024-03-05 00:00:00";

class BrowserTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        FinderFileName.clear();
        form = std::make_unique<frmFind>();
        form->show();
    }
    void TearDown() override
    {
        form.reset();
        // A finder that a test opened would start its handed-over search in the next test.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<frmFindFiles*>(w))
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        StoreFixture::TearDown();
    }

    template <typename T> T* find(const char* name) const
    {
        T* c = form->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    ListView* list() const { return find<ListView>("lstFound"); }

    void search(const QString& words)
    {
        // Set rather than typed: QTest types ASCII only.
        QLineEdit* box = find<QLineEdit>("txtWords");
        box->setText(words);
        QTest::keyClick(box, Qt::Key_Return);
    }
    std::set<QString> listedKeys() const
    {
        std::set<QString> keys;
        for (qsizetype i = 1; i <= list()->count(); ++i)
            keys.insert(list()->text(i));
        return keys;
    }
    QStringList keysInOrder() const
    {
        QStringList keys;
        for (qsizetype i = 1; i <= list()->count(); ++i)
            keys << list()->text(i);
        return keys;
    }
    // Makes row i the current row and, as a click does, the only selected one.
    void clickRow(qsizetype i) const
    {
        const QRect r = list()->visualRect(list()->model()->index(int(i - 1), 1));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, r.center());
    }
    void ctrlClickRow(qsizetype i) const
    {
        const QRect r = list()->visualRect(list()->model()->index(int(i - 1), 1));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier, r.center());
    }
    QMenu* openPopup()
    {
        auto* picture = find<PictureBox>("imgOptions");
        QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(5, 5));
        QMenu* menu = find<QMenu>("mnuOptions");
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        return menu;
    }
    QAction* entry(const char* name) const { return find<QMenu>("mnuOptions")->findChild<QAction*>(name); }

    std::unique_ptr<frmFind> form;
};

TEST_F(BrowserTest, SearchFindsDescriptionsByPattern)
{
    const std::vector<Row> stored = {
        {"/d/quote.txt", "it's \"quoted\"", Day},
        {"/d/ab.txt", "a then b", Day},
        {"/d/digits.txt", "room 42", Day},
        {"/d/accent.txt", "café CRÈME", Day},
        {"/d/blank.txt", "x y", Day},
        {"/d/null.txt", QVariant(), Day},
        {"name-wide.doc", "Budget for May", Day},
    };
    for (const Row& r : stored)
        insert(r);
    struct Case {
        const char* name;
        QString words;
        std::set<QString> keys;
    } cases[] = {
        {"empty box lists all with a text", "",
            {"/d/quote.txt", "/d/ab.txt", "/d/digits.txt", "/d/accent.txt", "/d/blank.txt", "name-wide.doc"}},
        {"no match", "nothing like it", {}},
        {"single quote", "it's", {"/d/quote.txt"}},
        {"double quote", "\"quoted\"", {"/d/quote.txt"}},
        {"star", "a*b", {"/d/ab.txt"}},
        {"question mark", "r??m", {"/d/digits.txt"}},
        {"digit", "##", {"/d/digits.txt"}},
        {"list", "[x-z] ", {"/d/blank.txt"}},
        {"case blind", "BUDGET", {"name-wide.doc"}},
        {"case blind beyond ASCII", "CAFÉ crème", {"/d/accent.txt"}},
        {"blanks kept", " y", {"/d/blank.txt"}},
        {"blanks kept at the end", "room 42 ", {}},
        {"SQL stays text", "'; DROP TABLE Descriptions; --", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        search(c.words);
        EXPECT_EQ(listedKeys(), c.keys);
        EXPECT_EQ(form->windowTitle(), QString("Blurbwise - (%1)").arg(c.keys.size()));
    }
    EXPECT_EQ(rows().size(), stored.size());
}

TEST_F(BrowserTest, SearchShowsTheCellsAndTheButtonFollowsTheBox)
{
    insert({"/d/a.txt", "alpha", "2000-01-17 15:04:05"});
    insert({"/d/b.txt", "beta", "2000-01-17 00:00:00"});
    auto* button = find<QPushButton>("cmdSearch");
    EXPECT_EQ(button->text(), "Show All");
    EXPECT_EQ(button->toolTip(), "Show all descriptions");
    QTest::keyClicks(find<QLineEdit>("txtWords"), "a");
    EXPECT_EQ(button->text(), "Search");
    QTest::keyClick(find<QLineEdit>("txtWords"), Qt::Key_Return);
    EXPECT_EQ(button->toolTip(), "Search descriptions");
    ASSERT_EQ(list()->count(), 2);
    const qsizetype a = list()->findItem("/d/a.txt");
    const qsizetype b = list()->findItem("/d/b.txt");
    EXPECT_EQ(list()->subItem(a, 1), "alpha");
    EXPECT_EQ(list()->subItem(a, 2), "1/17/2000 3:04:05 PM");
    EXPECT_EQ(list()->subItem(b, 2), "1/17/2000") << "midnight shows the date alone";
    find<QLineEdit>("txtWords")->clear();
    EXPECT_EQ(button->text(), "Show All");
}

TEST_F(BrowserTest, EmptyStoreSaysSoAndKeepsTheCaption)
{
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    search("");
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text, "There are currently no descriptions for any files on your computer.");
    EXPECT_EQ(prompter.calls()[0].flags, Prompter::OkOnly | Prompter::IconInformation);
    EXPECT_EQ(form->windowTitle(), "Blurbwise");
    EXPECT_EQ(list()->count(), 0);
}

TEST_F(BrowserTest, DateThatIsNoDateEndsTheFillWithTheError)
{
    insert({"/d/good.txt", "fine", Day});
    insert({"/d/bad.txt", "broken", "not a date"});
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    search("");
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Error!");
    EXPECT_EQ(prompter.calls()[0].text, errorBoxText(13, "\"not a date\" is not a date."));
    EXPECT_EQ(form->windowTitle(), "Blurbwise");
    EXPECT_LE(list()->count(), 1) << "rows read before the failure stay";
}

TEST_F(BrowserTest, DeleteAsksOnceAndRemovesExactlyTheSelectedDescriptions)
{
    for (const char* key : {"/d/1", "/d/2", "/d/3", "/d/4"})
        insert({key, "listed", Day});
    insert({"/d/other", "kept apart", Day});
    search("listed");
    ASSERT_EQ(list()->count(), 4);
    list()->setFocus();

    // The current row not selected: nothing happens, and no box is shown.
    clickRow(1);
    ctrlClickRow(2);
    ctrlClickRow(2);
    ASSERT_FALSE(list()->isSelected(2));
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(rows().size(), 5u);

    {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::No);
        clickRow(1);
        QTest::keyClick(list(), Qt::Key_Delete);
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].title, "Confirm Delete");
        EXPECT_EQ(prompter.calls()[0].flags, Prompter::YesNo | Prompter::DefaultButton2);
        EXPECT_EQ(prompter.calls()[0].text,
            "Are you sure you want to delete the description for the selected file(s)?\r\r"
            "Note: Pressing 'Yes' will only delete the description, NOT the file itself.");
        EXPECT_EQ(rows().size(), 5u);
    }

    // A row whose key another copy of the program took away stays listed.
    const QString vanished = list()->text(3);
    {
        Database other(DatabasePath, Database::Mode::OpenExisting);
        Statement s(other, R"(DELETE FROM Descriptions WHERE "File Name" = ?1)");
        s.bind(1, vanished);
        s.step();
    }

    ScriptedPrompter prompter;
    prompter.answer(Prompter::Yes);
    QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list()->selectedRows().size(), 4u);
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(keysInOrder(), QStringList({vanished}));
    EXPECT_EQ(form->windowTitle(), "Blurbwise - (1)");
    EXPECT_EQ(rows(), (std::vector<Row>{{"/d/other", "kept apart", Day}}));
}

// Row numbers were once 16-bit: select-all and delete failed above 32,767 rows.
TEST_F(BrowserTest, SelectAllAndDeleteHaveNoRowLimit)
{
    constexpr int Count = 40000;
    {
        Database db(DatabasePath, Database::Mode::OpenExisting);
        Transaction t(db);
        Statement s(db, R"(INSERT INTO Descriptions VALUES (?1, 'many', ?2))");
        for (int i = 0; i < Count; ++i) {
            s.bind(1, QString("/many/%1").arg(i)).bind(2, Day);
            s.step();
            s.reset();
        }
        t.commit();
    }
    insert({"/kept", "other", Day});
    search("many");
    ASSERT_EQ(list()->count(), Count);
    list()->setFocus();
    clickRow(1);
    QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list()->selectedRows().size(), size_t(Count));
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Yes);
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(list()->count(), 0);
    EXPECT_EQ(form->windowTitle(), "Blurbwise - (0)");
    EXPECT_EQ(rows(), (std::vector<Row>{{"/kept", "other", Day}}));
}

TEST_F(BrowserTest, ReKeyInPlace)
{
    struct Case {
        const char* name;
        QString typed;
        bool duplicateMessage;
        QString shownKey; // in the row afterwards
        std::vector<Row> stored;
    } cases[] = {
        {"empty text keeps the key", "", false, "/d/a.txt", {{"/d/a.txt", "first", Day}, {"/d/b.txt", "second", Day}}},
        {"another description's key", "/d/b.txt", true, "/d/a.txt",
            {{"/d/a.txt", "first", Day}, {"/d/b.txt", "second", Day}}},
        {"another file's path, letter case aside", "/D/B.TXT", false, "/D/B.TXT",
            {{"/D/B.TXT", "first", Day}, {"/d/b.txt", "second", Day}}},
        {"same key in other letter case", "/d/A.txt", false, "/d/A.txt",
            {{"/d/A.txt", "first", Day}, {"/d/b.txt", "second", Day}}},
        {"a path turned into a bare name", "a.txt", false, "a.txt",
            {{"/d/b.txt", "second", Day}, {"a.txt", "first", Day}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts afresh: a new store with both descriptions, a new window listing the
        // first, its row current and selected.
        TearDown();
        SetUp();
        insert({"/d/a.txt", "first", Day});
        insert({"/d/b.txt", "second", Day});
        search("first");
        ASSERT_EQ(list()->count(), 1);
        list()->setFocus();
        clickRow(1);
        ScriptedPrompter prompter;
        if (c.duplicateMessage)
            prompter.answer(Prompter::Ok);
        QSignalSpy edits(list(), &ListView::AfterLabelEdit);
        QTest::keyClick(list(), Qt::Key_F2);
        auto* editor = list()->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        if (c.typed.isEmpty())
            QTest::keyClick(editor, Qt::Key_Delete);
        else
            QTest::keyClicks(editor, c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return edits.size() == 1; }));
        EXPECT_EQ(list()->text(1), c.shownKey);
        EXPECT_EQ(rows(), c.stored);
        if (c.duplicateMessage) {
            ASSERT_EQ(prompter.calls().size(), 1u);
            EXPECT_EQ(prompter.calls()[0].text,
                "A description for a file with this name already exists.  Please enter a different name.");
            EXPECT_EQ(prompter.calls()[0].flags, Prompter::OkOnly);
        }
    }
}

TEST_F(BrowserTest, ReKeyEndedByASearchIsStoredFirst)
{
    insert({"/d/a.txt", "first", Day});
    search("");
    list()->setFocus();
    clickRow(1);
    QTest::keyClick(list(), Qt::Key_F2);
    auto* editor = list()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "/d/renamed.txt");
    // The press on the button takes the focus, which ends the edit; the click then refills.
    QTest::mouseClick(find<QPushButton>("cmdSearch"), Qt::LeftButton);
    EXPECT_EQ(rows(), (std::vector<Row>{{"/d/renamed.txt", "first", Day}}));
    EXPECT_EQ(keysInOrder(), QStringList({"/d/renamed.txt"}));
}

TEST_F(BrowserTest, ReKeyThatTheStoreRefusesKeepsTheStoredKey)
{
    insert({"/d/a.txt", "first", Day});
    search("");
    list()->setFocus();
    clickRow(1);
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    bool cancel = false;
    form->lstFound_AfterLabelEdit(1, QString(5000, 'x'), &cancel);
    EXPECT_TRUE(cancel);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Error!");
    EXPECT_EQ(rows(), (std::vector<Row>{{"/d/a.txt", "first", Day}}));
}

TEST_F(BrowserTest, ModifyChangesTheDescriptionCell)
{
    insert({"/d/a.txt", "old text", Day});
    search("");
    list()->setFocus();
    clickRow(1);
    ScriptedPrompter prompter;
    prompter.type("new text").answer(Prompter::No);
    QTest::mouseClick(find<QPushButton>("cmdChange"), Qt::LeftButton);
    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_EQ(prompter.calls()[0].defaultText, "old text");
    EXPECT_EQ(prompter.calls()[0].title, "Edit Description for a.txt");
    EXPECT_EQ(list()->subItem(1, 1), "new text");
    EXPECT_EQ(rows(), (std::vector<Row>{{"/d/a.txt", "new text", Day}}));

    ScriptedPrompter cancelled;
    cancelled.type("");
    QTest::mouseClick(find<QPushButton>("cmdChange"), Qt::LeftButton);
    EXPECT_EQ(list()->subItem(1, 1), "new text");
}

// Modify answered Yes moved a path description to its bare name (or No a name-wide one to the
// path), but the row kept the old key, so its next command said it was changed elsewhere.
TEST_F(BrowserTest, ModifyThatMovesTheKeyShowsTheNewKey)
{
    struct Case {
        const char* name;
        Row stored;
        std::vector<int> answers; // to the question after the text
        const char* key;
    } cases[] = {
        {"a path description made name-wide", {"/d/a.txt", "old", Day}, {Prompter::Yes}, "a.txt"},
        {"a path description kept", {"/d/a.txt", "old", Day}, {Prompter::No}, "/d/a.txt"},
        {"a name-wide one, no question", {"a.txt", "old", Day}, {}, "a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbDescriptions->exec("DELETE FROM Descriptions");
        insert(c.stored);
        search("");
        list()->setFocus();
        clickRow(1);
        ScriptedPrompter prompter;
        prompter.type("new");
        for (int a : c.answers)
            prompter.answer(a);
        QTest::mouseClick(find<QPushButton>("cmdChange"), Qt::LeftButton);
        EXPECT_EQ(rows(), (std::vector<Row>{{c.key, "new", Day}}));
        EXPECT_EQ(keysInOrder(), QStringList{c.key});
        EXPECT_EQ(list()->subItem(1, 1), "new");
    }
}

// Modify started from the text listed at the last search, so a change made meanwhile by the
// describe mode or another window was overwritten unseen; on a key gone meanwhile it showed a bare
// "There is no current description". A re-key of such a key stored nothing but showed the new key.
TEST_F(BrowserTest, ModifyAndReKeyOfARowChangedElsewhere)
{
    const QString Later = "2024-04-01 00:00:00";
    enum class Command { Modify, ReKey };
    struct Case {
        const char* name;
        Command command;
        const char* elsewhere; // SQL run by another connection after the search
        QString refused; // the start of the message box; empty: no message
        QStringList listed; // the keys listed afterwards
        std::vector<Row> stored;
    } cases[] = {
        {"modify after the text changed elsewhere", Command::Modify,
            "UPDATE Descriptions SET Description = 'newer', \"Date Created\" = '2024-04-01 00:00:00' "
            "WHERE \"File Name\" = '/d/a.txt'",
            "", {"/d/a.txt", "/d/b.txt"}, {{"/d/a.txt", "newer", Later}, {"/d/b.txt", "second", Day}}},
        {"modify after a re-key elsewhere", Command::Modify,
            "UPDATE Descriptions SET \"File Name\" = '/e/a.txt' WHERE \"File Name\" = '/d/a.txt'",
            "The description of \"/d/a.txt\" cannot be modified. The description was deleted, or given another "
            "file name, elsewhere",
            {"/d/b.txt"}, {{"/d/b.txt", "second", Day}, {"/e/a.txt", "first", Day}}},
        {"modify after a delete elsewhere", Command::Modify,
            "DELETE FROM Descriptions WHERE \"File Name\" = '/d/a.txt'",
            "The description of \"/d/a.txt\" cannot be modified.", {"/d/b.txt"}, {{"/d/b.txt", "second", Day}}},
        {"re-key after a re-key elsewhere", Command::ReKey,
            "UPDATE Descriptions SET \"File Name\" = '/e/a.txt' WHERE \"File Name\" = '/d/a.txt'",
            "The file name \"/d/a.txt\" cannot be changed to \"/d/mine.txt\"; nothing was stored. The description "
            "was deleted, or given another file name, elsewhere",
            {"/d/b.txt"}, {{"/d/b.txt", "second", Day}, {"/e/a.txt", "first", Day}}},
        {"re-key after a delete elsewhere", Command::ReKey, "DELETE FROM Descriptions WHERE \"File Name\" = '/d/a.txt'",
            "The file name \"/d/a.txt\" cannot be changed", {"/d/b.txt"}, {{"/d/b.txt", "second", Day}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbDescriptions->exec("DELETE FROM Descriptions");
        insert({"/d/a.txt", "first", Day});
        insert({"/d/b.txt", "second", Day});
        search("");
        ASSERT_EQ(keysInOrder(), QStringList({"/d/a.txt", "/d/b.txt"}));
        list()->setFocus();
        clickRow(1);
        Database(DatabasePath, Database::Mode::OpenExisting).exec(c.elsewhere);

        ScriptedPrompter prompter;
        if (!c.refused.isEmpty())
            prompter.answer(Prompter::Ok);
        if (c.command == Command::Modify) {
            if (c.refused.isEmpty()) {
                // The dialog shows the stored text, and so does the row while it is open.
                prompter.type("");
                prompter.onCall([&](const ScriptedPrompter::Call& call) {
                    EXPECT_EQ(call.defaultText, "newer");
                    EXPECT_EQ(list()->subItem(1, 1), "newer");
                    EXPECT_EQ(list()->subItem(1, 2), "4/1/2024");
                });
            }
            QTest::mouseClick(find<QPushButton>("cmdChange"), Qt::LeftButton);
        } else {
            QSignalSpy edits(list(), &ListView::AfterLabelEdit);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QTest::keyClick(list(), Qt::Key_F2);
            auto* editor = list()->viewport()->findChild<QLineEdit*>();
            ASSERT_NE(editor, nullptr);
            editor->selectAll();
            QTest::keyClicks(editor, "/d/mine.txt");
            QTest::keyClick(editor, Qt::Key_Return);
            ASSERT_TRUE(QTest::qWaitFor([&] { return edits.size() == 1; }));
            QCoreApplication::processEvents();
        }
        if (!c.refused.isEmpty()) {
            ASSERT_EQ(prompter.calls().size(), 1u);
            EXPECT_TRUE(prompter.calls()[0].text.startsWith(c.refused)) << prompter.calls()[0].text.toStdString();
            EXPECT_TRUE(prompter.calls()[0].text.endsWith("Search again to see the descriptions as they are now."));
            EXPECT_EQ(prompter.calls()[0].flags, Prompter::OkOnly | Prompter::IconExclamation);
        }
        EXPECT_EQ(keysInOrder(), c.listed);
        EXPECT_EQ(form->windowTitle(), QString("Blurbwise - (%1)").arg(c.listed.size()));
        EXPECT_EQ(rows(), c.stored);
    }
}

// The list holds each row's key and rowid and reads the rows' descriptions and dates back from the
// store when it shows them: a text changed elsewhere since the search shows as it is now, a record
// deleted elsewhere shows its key alone, and a rowid given again to another key (as the sqlite3
// shell may) never shows that record's text. While a long job holds the store, a row not read
// before shows nothing until the store is back.
TEST_F(BrowserTest, RowsShowTheirRecordsAsStoredNow)
{
    insert({"/d/a.txt", "first", Day});
    insert({"/d/b.txt", "second", Day});
    insert({"/d/c.txt", "third", Day});
    search("");
    ASSERT_EQ(keysInOrder(), QStringList({"/d/a.txt", "/d/b.txt", "/d/c.txt"}));
    Database(DatabasePath, Database::Mode::OpenExisting)
        .exec("UPDATE Descriptions SET Description = 'newer', \"Date Created\" = '2024-04-01 00:00:00' "
              "WHERE \"File Name\" = '/d/a.txt';"
              "DELETE FROM Descriptions WHERE \"File Name\" = '/d/b.txt';"
              "CREATE TEMP TABLE Given AS SELECT rowid AS id FROM Descriptions WHERE \"File Name\" = '/d/c.txt';"
              "DELETE FROM Descriptions WHERE \"File Name\" = '/d/c.txt';"
              "INSERT INTO Descriptions (rowid, \"File Name\", \"Description\", \"Date Created\") "
              "SELECT id, '/d/other.txt', 'not the text of c', '2024-04-01 00:00:00' FROM Given;");
    struct Case {
        const char* name;
        qsizetype row;
        QStringList cells;
    } cases[] = {
        {"changed elsewhere", 1, {"/d/a.txt", "newer", "4/1/2024"}},
        {"deleted elsewhere", 2, {"/d/b.txt", "", ""}},
        {"its rowid given to another key", 3, {"/d/c.txt", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QStringList({list()->text(c.row), list()->subItem(c.row, 1), list()->subItem(c.row, 2)}), c.cells);
    }
    // Painting and sorting such rows is no different.
    list()->grab();
    list()->setSort(true, 1, 1);
    EXPECT_EQ(keysInOrder(), QStringList({"/d/a.txt", "/d/b.txt", "/d/c.txt"}));

    search("");
    ASSERT_EQ(keysInOrder(), QStringList({"/d/a.txt", "/d/other.txt"}));
    dbDescriptions->lend();
    EXPECT_EQ(list()->subItem(2, 1), "");
    list()->grab();
    dbDescriptions->takeBack();
    EXPECT_EQ(list()->subItem(2, 1), "not the text of c");

    // Rows spread thinly over the table are sorted by reading each one, the others in one pass.
    for (int i = 0; i < 30; ++i)
        insert({QString("/f/%1.txt").arg(i), "a", Day});
    insert({"/d/z.txt", "zebra", Day});
    for (const char* words : {"e", ""}) {
        SCOPED_TRACE(words);
        search(words);
        list()->setSort(true, 1, 1);
        const QStringList sorted = keysInOrder();
        ASSERT_GE(sorted.size(), 3);
        EXPECT_EQ(sorted.mid(0, 3), QStringList({"/d/z.txt", "/d/other.txt", "/d/a.txt"}));
    }
}

TEST_F(BrowserTest, HeaderClicksSortAndANewSearchIsUnsorted)
{
    insert({"/d/b", "2", Day});
    insert({"/d/a", "3", Day});
    insert({"/d/c", "1", Day});
    search("");
    const QStringList engineOrder = keysInOrder();
    QHeaderView* header = list()->header();
    auto clickHeader = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    clickHeader(0);
    EXPECT_EQ(keysInOrder(), QStringList({"/d/c", "/d/b", "/d/a"})) << "the first click on File Name: descending";
    clickHeader(1);
    EXPECT_EQ(keysInOrder(), QStringList({"/d/c", "/d/b", "/d/a"})) << "Description ascending";
    clickHeader(1);
    EXPECT_EQ(keysInOrder(), QStringList({"/d/a", "/d/b", "/d/c"})) << "Description descending";
    search("");
    EXPECT_FALSE(list()->sorted());
    EXPECT_EQ(keysInOrder(), engineOrder);
    EXPECT_EQ(list()->sortKey(), 1);
    EXPECT_EQ(list()->sortOrder(), 1);
}

// "Date Created" sorted as text: under en_US 8/1/2019 came after 4/1/2021. Dates sort by their
// time now, and Ctrl and a column's number sorts by it from the keyboard, as a header click does.
TEST_F(BrowserTest, DatesSortByTimeAndTheKeyboardSortsByAnyColumn)
{
    insert({"/d/a", "b", "2021-04-01 00:00:00"});
    insert({"/d/b", "c", "2019-08-01 00:00:00"});
    insert({"/d/c", "a", "2020-04-01 13:00:00"});
    search("");
    list()->setFocus();
    struct Case {
        const char* name;
        Qt::Key key;
        QStringList keys;
    } cases[] = {
        {"Date Created ascending", Qt::Key_3, {"/d/b", "/d/c", "/d/a"}},
        {"Date Created descending", Qt::Key_3, {"/d/a", "/d/c", "/d/b"}},
        {"Description ascending", Qt::Key_2, {"/d/c", "/d/a", "/d/b"}},
        {"File Name ascending", Qt::Key_1, {"/d/a", "/d/b", "/d/c"}},
        {"File Name descending", Qt::Key_1, {"/d/c", "/d/b", "/d/a"}},
        {"no fourth column: nothing", Qt::Key_4, {"/d/c", "/d/b", "/d/a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(list(), c.key, Qt::ControlModifier);
        EXPECT_EQ(keysInOrder(), c.keys);
    }
    const QString dateCell = list()->subItem(list()->findItem("/d/b"), 2);
    EXPECT_EQ(dateCell, "8/1/2019") << "the cell keeps its text";
}

// The header is in the tab order just before the rows, and sorts from there as a click does.
TEST_F(BrowserTest, TabReachesTheHeaderBeforeTheRows)
{
    insert({"/d/a", "b", "2021-04-01 00:00:00"});
    insert({"/d/b", "c", "2019-08-01 00:00:00"});
    insert({"/d/c", "a", "2020-04-01 13:00:00"});
    search("");
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    find<PictureBox>("imgOptions")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list()->header());
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Space})
        QTest::keyClick(list()->header(), key);
    EXPECT_EQ(keysInOrder(), QStringList({"/d/b", "/d/c", "/d/a"})) << "Date Created, by time";
    QTest::keyClick(list()->header(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list());
}

// Enter on a row did nothing. It opens the row as a double click does; the Menu key and Shift+F10
// on a row open its commands, and elsewhere (or on an empty list) the options as before.
TEST_F(BrowserTest, TheKeyboardOpensARowAndItsCommands)
{
    QTemporaryDir files;
    const QString present = files.path() + "/here.txt";
    QFile(present).open(QIODevice::WriteOnly);
    insert({present, "present", Day});
    insert({"name.doc", "name-wide", Day});
    FakeShellOpener shell;
    QMenu* options = find<QMenu>("mnuOptions");
    QMenu* rowMenu = find<QMenu>("mnuRow");
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return options->isVisible(); })) << "an empty list: the options";
    options->hide();

    search("");
    const qsizetype row = list()->findItem(present);
    clickRow(row);
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(shell.opened, std::vector<QByteArray>{QFile::encodeName(present)});
    EXPECT_EQ(QApplication::focusWidget(), list());

    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"Menu key", Qt::Key_Menu, {}}, {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier}};
    for (const Key& k : keys) {
        SCOPED_TRACE(k.name);
        QTest::keyClick(list(), k.key, k.modifiers);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowMenu->isVisible(); }));
        EXPECT_FALSE(options->isVisible());
        QStringList captions;
        for (QAction* a : rowMenu->actions())
            if (!a->isSeparator())
                captions << a->text();
        EXPECT_EQ(captions.mid(0, 4),
            QStringList({"&Open", QString::fromUtf8("&Modify Description\u2026"), "&Rename", "&Delete"}));
        EXPECT_TRUE(captions.contains("&Copy Path to Clipboard"));
        EXPECT_TRUE(captions.contains("&Find here.txt"));
        rowMenu->hide();
    }
    struct Command {
        const char* name;
        const char* action;
        std::vector<int> answers;
        std::function<void(const ScriptedPrompter&)> check;
    } commands[] = {
        {"Open", "mnuRowOpen", {},
            [&](const ScriptedPrompter&) {
                EXPECT_EQ(shell.opened, std::vector<QByteArray>{QFile::encodeName(present)});
            }},
        {"Copy Path", "mnuRowCopyPath", {},
            [&](const ScriptedPrompter&) { EXPECT_EQ(QGuiApplication::clipboard()->text(), present); }},
        {"Find", "mnuRowFind", {}, [&](const ScriptedPrompter&) { EXPECT_EQ(FinderFileName, "here.txt"); }},
        {"Delete, answered No", "mnuRowDelete", {Prompter::No},
            [&](const ScriptedPrompter& p) {
                ASSERT_EQ(p.calls().size(), 1u);
                EXPECT_EQ(p.calls()[0].title, "Confirm Delete");
                EXPECT_EQ(list()->count(), 2);
            }},
        {"Rename", "mnuRowRename", {},
            [&](const ScriptedPrompter&) {
                EXPECT_TRUE(list()->isEditing());
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            }},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        shell.opened.clear();
        ScriptedPrompter prompter;
        for (int a : c.answers)
            prompter.answer(a);
        clickRow(list()->findItem(present));
        rowMenu->findChild<QAction*>(c.action)->trigger();
        c.check(prompter);
    }
    {
        ScriptedPrompter prompter;
        prompter.type("");
        clickRow(list()->findItem(present));
        rowMenu->findChild<QAction*>("mnuRowModify")->trigger();
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].defaultText, "present");
    }
}

// The finder opened at a fixed place of the screen, and About in the screen's middle: each opens
// centred on the browser it came from, within the screen.
TEST_F(BrowserTest, WindowsOpenCentredOnTheBrowser)
{
    const QRect area = form->screen()->availableGeometry();
    form->move(area.left() + 20, area.top() + 30);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const QPoint browser = form->frameGeometry().center();
    find<QMenu>("mnuOptions")->findChild<QAction*>("mnuOptionsFind")->trigger();
    frmFindFiles* finder = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<frmFindFiles*>(w); f && f->isVisible())
            finder = f;
    ASSERT_NE(finder, nullptr);
    const QRect frame = finder->frameGeometry();
    EXPECT_TRUE(area.contains(frame));
    // Centred as far as the screen's edge allows.
    QRect expected(QPoint(0, 0), frame.size());
    expected.moveCenter(browser);
    expected.moveLeft(std::max(area.left(), std::min(expected.left(), area.right() + 1 - expected.width())));
    expected.moveTop(std::max(area.top(), std::min(expected.top(), area.bottom() + 1 - expected.height())));
    EXPECT_EQ(frame.topLeft(), expected.topLeft());
}

// "Import File &Comments…" and "&Compact Database" shared C. Within each menu every access key is
// its own.
TEST_F(BrowserTest, EveryMenuHasDistinctAccessKeys)
{
    auto finder = std::make_unique<frmFindFiles>();
    for (QMenu* menu : {find<QMenu>("mnuOptions"), find<QMenu>("mnuRow"), finder->mnuRow}) {
        SCOPED_TRACE(menu->objectName().toStdString() + " of " + menu->parent()->objectName().toStdString());
        std::map<QChar, QString> keys;
        for (QAction* a : menu->actions()) {
            const QString text = a->text();
            for (qsizetype i = 0; i + 1 < text.size(); ++i) {
                if (text[i] != '&')
                    continue;
                if (text[i + 1] == '&') {
                    ++i;
                    continue;
                }
                const QChar key = text[i + 1].toLower();
                EXPECT_FALSE(keys.count(key)) << text.toStdString() << " and " << keys[key].toStdString();
                keys[key] = text;
                break;
            }
        }
        EXPECT_GE(keys.size(), 4u);
    }
}

TEST_F(BrowserTest, PopupFollowsTheSelection)
{
    insert({"/docs/a&b.txt", "x", Day});
    insert({"/docs/c.txt", "y", Day});
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool exportEnabled;
        QString exportCaption;
        QString findCaption;
        QString finderFileName;
    } cases[] = {
        {"empty list", [] {}, false, "Export All", "Find Files", ""},
        {"current row selected",
            [&] {
                search("");
                list()->setFocus();
                clickRow(list()->findItem("/docs/a&b.txt"));
            },
            true, "Export Selected", "Find a&&b.txt", "a&b.txt"},
        {"current row not selected",
            [&] {
                const qsizetype a = list()->findItem("/docs/a&b.txt");
                clickRow(a == 1 ? 2 : 1);
                ctrlClickRow(a);
                ctrlClickRow(a);
            },
            true, "Export All", "Find Files", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FinderFileName = "stale";
        c.arrange();
        QMenu* menu = openPopup();
        EXPECT_EQ(entry("mnuOptionsExport")->isEnabled(), c.exportEnabled);
        EXPECT_EQ(entry("mnuOptionsExport")->text(), c.exportCaption);
        EXPECT_EQ(entry("mnuOptionsFind")->text(), c.findCaption);
        EXPECT_EQ(FinderFileName, c.finderFileName);
        for (const char* always : {"mnuOptionsImport", "mnuOptionsImportComments", "mnuOptionsImportDrive",
                 "mnuOptionsCompact", "mnuOptionsMissing", "mnuOptionsDeleted", "mnuOptionsReadme", "mnuOptionsAbout"})
            EXPECT_TRUE(entry(always)->isEnabled()) << always;
        // The history is the current row's.
        EXPECT_EQ(entry("mnuOptionsHistory")->isEnabled(), c.exportCaption == "Export Selected");
        menu->close();
    }
    QStringList captions;
    for (QAction* a : find<QMenu>("mnuOptions")->actions())
        captions << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(captions,
        QStringList({"Find Files", "-", "&Import", QString::fromUtf8("Import File Comme&nts…"),
            QString::fromUtf8("Import from Dri&ve…"), "Export All", "-", "&Compact Database",
            QString::fromUtf8("&Missing Files…"), QString::fromUtf8("Changed &Elsewhere…"),
            QString::fromUtf8("&History…"), QString::fromUtf8("Recently &Deleted…"), QString::fromUtf8("S&ync…"), "-",
            "&Readme", "&About"}));
}

TEST_F(BrowserTest, CompactEntryCompactsTheStore)
{
    insert({"/d/a", "x", Day});
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    openPopup();
    entry("mnuOptionsCompact")->trigger();
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Compact Successful!");
    EXPECT_NE(rsDescriptions, nullptr);
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(BrowserTest, DoubleClickOpensPathsAndOffersTheFinderForNames)
{
    QTemporaryDir files;
    const QString present = files.path() + "/here.txt";
    QFile(present).open(QIODevice::WriteOnly);
    insert({present, "present", Day});
    insert({files.path() + "/gone.txt", "missing", Day});
    insert({"name.doc", "name-wide", Day});
    search("");
    list()->setFocus();
    FakeShellOpener shell;
    struct Case {
        QString key;
        int shellAnswer;
        std::vector<int> answers; // to the boxes, in order
        QString text; // of the first box; empty: none expected
        QString finderFileName;
    } cases[] = {
        {present, ShellOpener::Started, {}, "", ""},
        {files.path() + "/gone.txt", ShellOpener::FileNotFound, {Prompter::Ok},
            "I'm sorry, but this file cannot be found!", ""},
        // A missing folder is a missing file to the user, not a silent nothing.
        {files.path() + "/gone.txt", ShellOpener::PathNotFound, {Prompter::Ok},
            "I'm sorry, but this file cannot be found!", ""},
        // A start that failed says so, instead of an empty box.
        {present, ShellOpener::CouldNotStart, {Prompter::Ok}, "I'm sorry, but " + present + " could not be opened.",
            ""},
        {"name.doc", 0, {Prompter::No},
            "Sorry, but I can't open files for more than one location.\r\r"
            "Instead, would you like to search for all files with this file name?",
            ""},
        {"name.doc", 0, {Prompter::Yes},
            "Sorry, but I can't open files for more than one location.\r\r"
            "Instead, would you like to search for all files with this file name?",
            "name.doc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        FinderFileName.clear();
        shell.opened.clear();
        shell.result = c.shellAnswer;
        ScriptedPrompter prompter;
        for (int a : c.answers)
            prompter.answer(a);
        const qsizetype row = list()->findItem(c.key);
        clickRow(row);
        const QRect r = list()->visualRect(list()->model()->index(int(row - 1), 1));
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, r.center());
        ASSERT_EQ(prompter.calls().size(), c.answers.size());
        if (!c.answers.empty()) {
            EXPECT_EQ(prompter.calls()[0].text, c.text);
        }
        const std::vector<QByteArray> opened
            = c.key.contains('/') ? std::vector<QByteArray>{QFile::encodeName(c.key)} : std::vector<QByteArray>{};
        EXPECT_EQ(shell.opened, opened);
        EXPECT_EQ(FinderFileName, c.finderFileName);
    }
}

TEST_F(BrowserTest, ReadmeOpensTheFileOrSaysItIsMissing)
{
    QTemporaryDir program;
    form->setProgramFolder(program.path());
    FakeShellOpener shell;
    const QString missingText = "The readme file cannot be found in the directory where\r"
                                "this program resides.  Please extract the readme file\r"
                                "from the original zip file to the same directory where\r"
                                "this program is to view the readme file.";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool opens;
    } cases[] = {
        {"missing", [] {}, false},
        {"a folder of that name", [&] { QDir(program.path()).mkdir("readme.txt"); }, false},
        {"present",
            [&] {
                QDir(program.path()).rmdir("readme.txt");
                QFile(program.path() + "/readme.txt").open(QIODevice::WriteOnly);
            },
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        shell.opened.clear();
        ScriptedPrompter prompter;
        if (!c.opens)
            prompter.answer(Prompter::Ok);
        form->mnuOptionsReadme_Click();
        if (c.opens) {
            EXPECT_EQ(shell.opened, (std::vector<QByteArray>{QFile::encodeName(program.path() + "/readme.txt")}));
            continue;
        }
        EXPECT_TRUE(shell.opened.empty());
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].text, missingText);
        EXPECT_EQ(prompter.calls()[0].title, "Readme File Not Found");
        EXPECT_EQ(prompter.calls()[0].flags, Prompter::OkOnly | Prompter::IconExclamation);
    }
}

TEST(Readme, LookupBesideTheProgramOrInItsShareFolder)
{
    QTemporaryDir prefix;
    QDir(prefix.path()).mkpath("bin");
    QDir(prefix.path()).mkpath("share/blurbwise");
    const QString bin = prefix.path() + "/bin";
    EXPECT_EQ(readmePath(bin + "/"), bin + "/readme.txt") << "no second slash; nothing anywhere: beside it";
    QFile(prefix.path() + "/share/blurbwise/readme.txt").open(QIODevice::WriteOnly);
    EXPECT_EQ(readmePath(bin), prefix.path() + "/share/blurbwise/readme.txt");
    QFile(bin + "/readme.txt").open(QIODevice::WriteOnly);
    EXPECT_EQ(readmePath(bin), bin + "/readme.txt");
}

TEST(Readme, TheBuildPutsItBesideTheProgram)
{
    // The test programs share the program folder.
    EXPECT_TRUE(isNormalFile(QCoreApplication::applicationDirPath() + "/readme.txt"));
}

TEST(About, ShowsTitleVersionAndTexts)
{
    frmAbout about;
    EXPECT_EQ(about.findChild<QLabel*>("lblTitle")->text(), "Blurbwise 1.0");
    EXPECT_TRUE(about.findChild<QLabel*>("lblTitle")->font().bold());
    EXPECT_DOUBLE_EQ(about.findChild<QLabel*>("lblTitle")->font().pointSizeF(), 9.75);
    EXPECT_EQ(about.findChild<QLabel*>("Label3")->text(), "Special thanks to my family for their support and advice.");
    EXPECT_EQ(about.findChild<QLabel*>("Label1")->text(),
        "A simple program for creating and viewing descriptions for files and folders on your computer. This can all "
        "be done without opening up a hard-to-use program. Just right-click, then click \"Description\" to create. "
        "Do that again to view.");
    EXPECT_FALSE(about.findChild<QLabel*>("Label2")->text().isEmpty());
    EXPECT_EQ(about.windowTitle(), "Blurbwise");
    EXPECT_EQ(about.minimumSize(), about.maximumSize()) << "fixed size";
    EXPECT_FALSE(about.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Two sizes of type: the title, and one for the rest.
    const qreal body = about.findChild<QLabel*>("Label1")->font().pointSizeF();
    for (const char* part : {"Label2", "Label3", "cmdOK"}) {
        SCOPED_TRACE(part);
        EXPECT_DOUBLE_EQ(about.findChild<QWidget*>(part)->font().pointSizeF(), body);
    }
    EXPECT_GT(about.findChild<QLabel*>("lblTitle")->font().pointSizeF(), body);
    for (QLabel* line : about.findChildren<QLabel*>())
        EXPECT_TRUE(about.rect().contains(line->geometry())) << line->objectName().toStdString();

    QTimer::singleShot(0, &about, [&] {
        EXPECT_TRUE(about.isModal());
        QTest::mouseClick(about.findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    });
    about.exec();
    EXPECT_FALSE(about.isVisible());
}

// The first showing applied the outer minimum to the inside before the window manager had told
// the frame: 454 x 286 inside, neither the designed size nor the minimum it snapped to later.
TEST_F(BrowserTest, TheOuterMinimumWaitsForTheFrame)
{
    frmFind fresh;
    fresh.show();
    EXPECT_EQ(fresh.size(), QSize(446, 259)) << "6690 x 3885 twips, the designed inside";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    // Offscreen there is no frame, so the whole outer minimum falls on the inside.
    EXPECT_EQ(fresh.frameGeometry().size(), QSize(454, 286));
}

TEST_F(BrowserTest, ListFollowsTheWindowAboveTheMinimum)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QWidget* listView = list();
    form->resize(1000, 700);
    EXPECT_EQ(listView->width(), 1000 - 5);
    EXPECT_EQ(listView->height(), 700 - 70 - 1);
    form->resize(100, 100);
    EXPECT_EQ(form->frameGeometry().width(), 454) << "6810 twips, the frame included";
    EXPECT_EQ(form->frameGeometry().height(), 286);
    EXPECT_EQ(listView->width(), form->width() - 5);
}

TEST_F(BrowserTest, UnloadClosesTheStoreAndEndsTheProgram)
{
    try {
        form->Form_Unload();
        ADD_FAILURE() << "the program did not end";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.status, 0);
    }
    EXPECT_EQ(dbDescriptions, nullptr);
    EXPECT_EQ(rsDescriptions, nullptr);
}

TEST_F(BrowserTest, TheBoxSelectsItsTextWhenFocused)
{
    auto* box = find<QLineEdit>("txtWords");
    box->setText("old words");
    box->deselect();
    find<QPushButton>("cmdSearch")->setFocus();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    box->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->selectedText() == "old words"; }));
}

} // namespace

// The options (Find, Import, Export, Compact, Readme, About) once needed a mouse button on the
// picture: the picture now takes the focus in the tab order, and the context-menu keys open the
// options from anywhere in the window, at the picture.
TEST_F(BrowserTest, OptionsOpenFromTheKeyboard)
{
    insert({"/d/a.txt", "one", Day});
    search("");
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* picture = find<PictureBox>("imgOptions");
    QMenu* menu = find<QMenu>("mnuOptions");

    find<QPushButton>("cmdChange")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), picture);

    struct Case {
        const char* name;
        QWidget* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"Space on the picture", picture, Qt::Key_Space, {}},
        {"Enter on the picture", picture, Qt::Key_Return, {}},
        {"Menu key in the search box", find<QLineEdit>("txtWords"), Qt::Key_Menu, {}},
        {"Shift+F10 on a button", find<QPushButton>("cmdChange"), Qt::Key_F10, Qt::ShiftModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.focus->setFocus();
        QTest::keyClick(c.focus, c.key, c.modifiers);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        const QPoint at = picture->mapToGlobal(QPoint(0, picture->height()));
        EXPECT_LE((menu->geometry().topLeft() - at).manhattanLength(), picture->height());
        menu->hide();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
}

namespace {

QString accessibleName(QObject* object)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// The names of a list's column headers, as a screen reader finds them among the list's children.
QStringList headerNames(QObject* list)
{
    QStringList names;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    for (int i = 0; face && i < face->childCount(); ++i) {
        QAccessibleInterface* child = face->child(i);
        if (child && child->role() == QAccessible::ColumnHeader)
            names << child->text(QAccessible::Name);
    }
    return names;
}

} // namespace

// A screen reader found the search box without a name and both lists as unnamed trees, and an
// empty list's column headers had no names.
TEST_F(BrowserTest, ControlsHaveTheNamesOfTheirLabels)
{
    EXPECT_EQ(accessibleName(find<QLineEdit>("txtWords")), "Words to find:");
    EXPECT_EQ(accessibleName(list()), "Descriptions");
    EXPECT_EQ(headerNames(list()), (QStringList{"File Name", "Description", "Date Created"}));
    QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(list())->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columnDescription(1), "Description");
    insert({"/d/a.txt", "one", Day});
    search("");
    EXPECT_EQ(headerNames(list()), (QStringList{"File Name", "Description", "Date Created"}));
}
