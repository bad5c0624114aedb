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
