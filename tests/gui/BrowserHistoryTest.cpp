// The browser's History and Recently Deleted windows, on a real store, driven through their
// controls.
#include "browser/frmFind.h"
#include "history/frmHistory.h"
#include "history/frmRecentlyDeleted.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/Store.h"
#include "store/TableCursor.h"
#include "support/CursorWrites.h"
#include "support/StoreFixture.h"
#include "widgets/ListView.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace bw;
using namespace bw::test;

namespace {

// Writes through the cursor, which leaves a revision for the History window to show. The fixture's
// insert() gives a row without one, and the row menu test relies on that difference. The date is
// fixed so that whole rows can be compared.
void store(const QString& key, const QString& text)
{
    storeThroughCursor(key, text, "2024-03-05 00:00:00");
}

// Reads one column of the top-level items from top to bottom, so comparing the result checks the
// order of the entries as well as their text.
QStringList cells(const QTreeWidget* list, int column)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(column);
    return out;
}

class BrowserHistory : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        form = std::make_unique<frmFind>();
        form->Form_Load();
    }
    void TearDown() override
    {
        // Destroyed ahead of the base teardown, while the store it works on is still there.
        form.reset();
        StoreFixture::TearDown();
    }
    ListView* list() const { return form->findChild<ListView*>("lstFound"); }
    void search(const QString& words) const
    {
        QLineEdit* box = form->findChild<QLineEdit*>("txtWords");
        box->setText(words);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // Triggers the menu entry, and runs `inside` on the window it opens.
    template <class Window> void inWindowOf(const char* entry, const std::function<void(Window&)>& inside)
    {
        bool ran = false;
        // Queued before the trigger because the entry opens a modal window and trigger() does not
        // return until it closes. The timer fires inside that window's own event loop, which makes
        // it possible to work the controls from there.
        QTimer::singleShot(0, form.get(), [&] {
            // Another kind of window, or none, gives null here. The ASSERT then leaves only the
            // lambda, and ran stays false.
            auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            ran = true;
            inside(*window);
            // A window left open would keep trigger() from returning. One that `inside` has
            // already closed by a button is left alone.
            if (window->isVisible())
                window->reject();
        });
        form->findChild<QAction*>(entry)->trigger();
        // Without this, an entry that opens no window would pass, since none of the expectations
        // in `inside` would have run.
        EXPECT_TRUE(ran);
    }
    std::unique_ptr<frmFind> form;
};

} // namespace

TEST_F(BrowserHistory, HistoryOfTheCurrentRowBringsBackAnEarlierText)
{
    // Two writes under one key make a single row with two revisions, one Added and one Changed.
    store("/d/a.txt", "first text");
    store("/d/a.txt", "second text");
    search("text");
    ASSERT_EQ(list()->count(), 1);
    // The row is made current as well as selected; the two are separate states of the list.
    list()->setSelectedItem(1);
    list()->setSelected(1, true);
    inWindowOf<frmHistory>("mnuOptionsHistory", [](frmHistory& w) {
        EXPECT_EQ(w.windowTitle(), "History of /d/a.txt");
        EXPECT_EQ(cells(w.lstRevisions, frmHistory::ChangeColumn), (QStringList{"Changed", "Added"}));
        EXPECT_EQ(cells(w.lstRevisions, frmHistory::DescriptionColumn), (QStringList{"second text", "first text"}));
        EXPECT_EQ(cells(w.lstRevisions, frmHistory::OriginColumn), (QStringList{"This computer", "This computer"}));
        // The newest revision comes first, so item 1 is the older text.
        w.lstRevisions->setCurrentItem(w.lstRevisions->topLevelItem(1));
        QTest::mouseClick(w.cmdRestore, Qt::LeftButton);
        // Restoring closes the History window by itself, unlike the Recently Deleted window, which
        // has to be closed with its button.
        EXPECT_FALSE(w.isVisible());
    });
    // No search runs in between: the row already listed has to take the restored text.
    EXPECT_EQ(list()->subItem(1, 1), "first text");
    EXPECT_EQ(rows(), (std::vector<Row>{{"/d/a.txt", "first text", "2024-03-05 00:00:00"}}));
    EXPECT_EQ(historyOf(*dbDescriptions, "/d/a.txt").size(), 3u) << "the restore is a revision of its own";
}

TEST_F(BrowserHistory, TheRowMenuOpensTheHistoryOfItsRowWhereThereIsOne)
{
    store("/d/kept.txt", "first text");
    store("/d/kept.txt", "second text");
    insert({"/d/older.txt", "written before revisions were kept", "2024-03-05 00:00:00"});
    search("");
    ASSERT_EQ(list()->count(), 2);
    QMenu* rowMenu = form->findChild<QMenu*>("mnuRow");
    QAction* history = form->findChild<QAction*>("mnuRowHistory");
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->text(), QString::fromUtf8("&History\u2026"));
    // The order matters: the last case leaves /d/kept.txt as the current row, and the History
    // window opened after the loop depends on that.
    struct Case {
        const char* key;
        bool offered;
    } cases[] = {{"/d/older.txt", false}, {"/d/kept.txt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const qsizetype row = list()->findItem(c.key);
        // Rows count from 1, so 0 means that the key is not listed.
        ASSERT_NE(row, 0);
        list()->setSelectedItem(row);
        list()->setSelected(row, true);
        QTest::keyClick(list(), Qt::Key_Menu);
        // The menu may appear only after further events, hence the wait. The entry's state is read
        // while the menu is open, and the menu is hidden again before the next row.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowMenu->isVisible(); }));
        EXPECT_EQ(history->isEnabled(), c.offered);
        rowMenu->hide();
    }
    inWindowOf<frmHistory>("mnuRowHistory", [](frmHistory& w) {
        EXPECT_EQ(w.windowTitle(), "History of /d/kept.txt");
        EXPECT_EQ(cells(w.lstRevisions, frmHistory::DescriptionColumn), (QStringList{"second text", "first text"}));
    });
}

TEST_F(BrowserHistory, RecentlyDeletedBringsBackADeletedDescription)
{
    store("/d/gone.txt", "worth keeping");
    store("/d/other.txt", "stays");
    deleteDescriptions(*dbDescriptions, {"/d/gone.txt"});
    // No search has run, so the list is still empty when the window opens. The single row found in
    // it afterwards can only come from the restore.
    inWindowOf<frmRecentlyDeleted>("mnuOptionsDeleted", [](frmRecentlyDeleted& w) {
        EXPECT_EQ(cells(w.lstDeleted, frmRecentlyDeleted::FileNameColumn), QStringList{"/d/gone.txt"});
        EXPECT_EQ(cells(w.lstDeleted, frmRecentlyDeleted::DescriptionColumn), QStringList{"worth keeping"});
        w.lstDeleted->topLevelItem(0)->setSelected(true);
        QTest::mouseClick(w.cmdRestore, Qt::LeftButton);
        // The restored entry leaves the window's list, and with nothing left to select the Restore
        // button is disabled.
        EXPECT_EQ(w.lstDeleted->topLevelItemCount(), 0);
        EXPECT_FALSE(w.cmdRestore->isEnabled());
        QTest::mouseClick(w.cmdClose, Qt::LeftButton);
    });
    EXPECT_EQ(rows(),
        (std::vector<Row>{{"/d/gone.txt", "worth keeping", "2024-03-05 00:00:00"},
            {"/d/other.txt", "stays", "2024-03-05 00:00:00"}}));
    // It joins the list, as an import's descriptions do.
    ASSERT_EQ(list()->count(), 1);
    EXPECT_EQ(list()->text(1), "/d/gone.txt");
    EXPECT_EQ(list()->subItem(1, 1), "worth keeping");
    EXPECT_EQ(form->windowTitle(), "Blurbwise - (1)");
}
