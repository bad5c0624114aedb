#include "browser/frmFind.h"
#include "store/Store.h"
#include "support/CommentSupport.h"
#include "support/ScriptedFileDialogs.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreFixture.h"
#include "widgets/ListView.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bw;
using namespace bw::test;

namespace {

class BrowserComments : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        form = std::make_unique<frmFind>();
        form->Form_Load();
    }
    void TearDown() override
    {
        form.reset();
        StoreFixture::TearDown();
    }
    QAction* entry() const { return form->findChild<QAction*>("mnuOptionsImportComments"); }
    std::unique_ptr<frmFind> form;
};

} // namespace

// Comments set with setfattr, as another tool sets them, become descriptions; the end message
// counts them.
TEST_F(BrowserComments, ImportsTheCommentsOfAChosenFolder)
{
    QTemporaryDir tree;
    BW_SKIP_WITHOUT_COMMENTS(tree.path());
    QDir(tree.path()).mkpath("inner");
    for (const char* name : {"a.txt", "b.txt", "inner/c.txt", "none.txt"})
        QFile(tree.filePath(name)).open(QIODevice::WriteOnly);
    setfattr(QFile::encodeName(tree.filePath("a.txt")), "comment a");
    setfattr(QFile::encodeName(tree.filePath("b.txt")), "theirs");
    setfattr(QFile::encodeName(tree.filePath("inner/c.txt")), "comment c");
    insert({tree.filePath("b.txt"), "ours", "2020-01-02 00:00:00"});

    ScriptedFileDialogs dialogs;
    dialogs.choose(tree.path());
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    bool progressShown = false;
    prompter.onCall([&](const ScriptedPrompter::Call&) {
        // The progress window has closed by the time the counts are shown.
        auto* window = form->findChild<QWidget*>("frmImportComments");
        progressShown
            = window && window->findChild<QLabel*>("lblFound")->text() == "3 comment(s) found" && !window->isVisible();
    });
    entry()->trigger();
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].kind, ScriptedFileDialogs::Kind::Folder);
    EXPECT_EQ(dialogs.calls()[0].dialog.title, "Import File Comments");
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text,
        "File comments found: 3\rAdded as descriptions: 2\rAlready the same description: 0\r"
        "Conflicts (Blurbwise's description was kept): 1\r    "
            + tree.filePath("b.txt")
            + ": comment \"theirs\", description \"ours\"\r"
              "Changed Elsewhere, in the options menu, lists every conflict and lets you choose which text to keep.");
    EXPECT_EQ(prompter.calls()[0].flags, 0x40);
    EXPECT_EQ(prompter.calls()[0].title, "Import File Comments");
    EXPECT_TRUE(progressShown);
    // The added descriptions join the list, as an import's do.
    ListView* list = form->findChild<ListView*>("lstFound");
    QStringList listed;
    for (qsizetype i = 1; i <= list->count(); ++i)
        listed << list->text(i) + " | " + list->subItem(i, 1);
    listed.sort();
    EXPECT_EQ(
        listed, QStringList({tree.filePath("a.txt") + " | comment a", tree.filePath("inner/c.txt") + " | comment c"}));
    EXPECT_EQ(form->windowTitle(), "Blurbwise - (2)");
    const QString today = QDate::currentDate().toString("yyyy-MM-dd") + " 00:00:00";
    EXPECT_EQ(rows(),
        (std::vector<Row>{{tree.filePath("a.txt"), "comment a", today},
            {tree.filePath("b.txt"), "ours", "2020-01-02 00:00:00"},
            {tree.filePath("inner/c.txt"), "comment c", today}}));
}

TEST_F(BrowserComments, CancellingTheFolderDialogDoesNothing)
{
    ScriptedFileDialogs dialogs;
    dialogs.cancel();
    ScriptedPrompter prompter;
    entry()->trigger();
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(prompter.calls().empty());
}

// Import from Drive reads the descript.ion files of a chosen folder and all below it; a note that
// differs from the stored description is named with both texts, and both stay; a cancelled
// dialog changes nothing.
TEST_F(BrowserComments, ImportFromDriveTakesInTheDescriptIonNotesOfAChosenFolder)
{
    QTemporaryDir stick;
    QDir(stick.path()).mkpath("inner");
    for (const char* name : {"a.txt", "b.txt", "inner/c.txt"})
        QFile(stick.filePath(name)).open(QIODevice::WriteOnly);
    for (const auto& [file, text] : std::vector<std::pair<const char*, const char*>>{
             {"descript.ion", "a.txt note a\r\nb.txt theirs\r\n"}, {"inner/descript.ion", "c.txt note c\r\n"}}) {
        QFile f(stick.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    insert({stick.filePath("b.txt"), "ours", "2020-01-02 00:00:00"});
    QAction* importDrive = form->findChild<QAction*>("mnuOptionsImportDrive");
    ASSERT_NE(importDrive, nullptr);

    ScriptedFileDialogs cancelled;
    cancelled.choose(QString());
    ScriptedPrompter silent;
    importDrive->trigger();
    EXPECT_TRUE(silent.calls().empty());
    EXPECT_EQ(rows().size(), 1u);

    ScriptedFileDialogs dialogs;
    dialogs.choose(stick.path());
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    importDrive->trigger();
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].kind, ScriptedFileDialogs::Kind::Folder);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Import from This Drive");
    EXPECT_EQ(prompter.calls()[0].text,
        "descript.ion files read: 2\rAdded as descriptions: 2\rChanged: 0\rAlready the same: 0\r"
        "Conflicts (both texts kept): 1\r    "
            + stick.filePath("b.txt")
            + ": descript.ion \"theirs\", description \"ours\"\r"
              "Changed Elsewhere, in the options menu, lists every conflict and lets you choose which text to keep.");
    const std::vector<Row> stored = rows();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].description, "note a");
    EXPECT_EQ(stored[1].description, "ours");
    EXPECT_EQ(stored[2].description, "note c");
}
