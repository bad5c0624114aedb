// The browser's Changed Elsewhere window: the comments that another program changed, both texts,
// and Keep Ours, Take Theirs and Edit, on a real store and real files.
#include "browser/frmFind.h"
#include "comments/CommentMirror.h"
#include "comments/frmChangedElsewhere.h"
#include "platform/Prompter.h"
#include "store/DescriptionWrites.h"
#include "store/Store.h"
#include "store/TableCursor.h"
#include "support/CommentSupport.h"
#include "support/CursorWrites.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreFixture.h"
#include "widgets/ListView.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace bw;
using namespace bw::test;

namespace {

void store(const QString& key, const QString& text)
{
    storeThroughCursor(key, text, "2024-03-05 00:00:00");
}

QStringList cells(const QTreeWidget* list, int column)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(column);
    return out;
}

class BrowserChangedElsewhere : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        installCommentMirror();
        form = std::make_unique<frmFind>();
        form->Form_Load();
    }
    void TearDown() override
    {
        form.reset();
        flushCommentMirror(MirrorFlush::RecordAll);
        setDescriptionCommittedListener({});
        setDescriptionWriteWatch(nullptr);
        StoreFixture::TearDown();
    }
    void inWindow(const std::function<void(frmChangedElsewhere&)>& inside)
    {
        bool ran = false;
        QTimer::singleShot(0, form.get(), [&] {
            auto* window = qobject_cast<frmChangedElsewhere*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            ran = true;
            inside(*window);
            if (window->isVisible())
                window->reject();
        });
        form->findChild<QAction*>("mnuOptionsChanged")->trigger();
        EXPECT_TRUE(ran);
    }
    std::unique_ptr<frmFind> form;
};

} // namespace

TEST_F(BrowserChangedElsewhere, EachChoiceSettlesBothTexts)
{
    QTemporaryDir dir;
    BW_SKIP_WITHOUT_COMMENTS(dir.path());
    const QString ours = dir.filePath("ours.txt"), theirs = dir.filePath("theirs.txt"),
                  typed = dir.filePath("typed.txt");
    for (const QString& path : {ours, theirs, typed}) {
        QFile(path).open(QIODevice::WriteOnly);
        store(path, "blurbwise's text");
        flushCommentMirror(MirrorFlush::RecordAll);
        setfattr(QFile::encodeName(path), "the file manager's text");
        // The change finds the comment changed, and keeps it.
        store(path, "blurbwise's new text");
    }
    flushCommentMirror(MirrorFlush::RecordAll);
    QLineEdit* box = form->findChild<QLineEdit*>("txtWords");
    box->setText("new");
    QTest::keyClick(box, Qt::Key_Return);

    ScriptedPrompter prompter;
    prompter.type("typed by the user");
    inWindow([&](frmChangedElsewhere& w) {
        EXPECT_EQ(cells(w.lstChanged, frmChangedElsewhere::FileNameColumn), (QStringList{ours, theirs, typed}));
        EXPECT_EQ(cells(w.lstChanged, frmChangedElsewhere::CopyColumn), (QStringList{"Comment", "Comment", "Comment"}));
        EXPECT_EQ(cells(w.lstChanged, frmChangedElsewhere::FoundColumn).value(0), "the file manager's text");
        EXPECT_EQ(cells(w.lstChanged, frmChangedElsewhere::DescriptionColumn).value(0), "blurbwise's new text");
        const struct {
            QPushButton* button;
            QString path;
        } steps[] = {{w.cmdKeepOurs, ours}, {w.cmdTakeTheirs, theirs}, {w.cmdEdit, typed}};
        for (const auto& step : steps) {
            w.lstChanged->clearSelection();
            for (int i = 0; i < w.lstChanged->topLevelItemCount(); ++i)
                if (w.lstChanged->topLevelItem(i)->text(frmChangedElsewhere::FileNameColumn) == step.path)
                    w.lstChanged->topLevelItem(i)->setSelected(true);
            QTest::mouseClick(step.button, Qt::LeftButton);
        }
        EXPECT_EQ(w.lstChanged->topLevelItemCount(), 0);
        EXPECT_FALSE(w.cmdKeepOurs->isEnabled());
        QTest::mouseClick(w.cmdClose, Qt::LeftButton);
    });
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].defaultText, "the file manager's text");
    flushCommentMirror(MirrorFlush::RecordAll);
    const struct {
        QString path;
        QString description;
    } expected[] = {{ours, "blurbwise's new text"}, {theirs, "the file manager's text"}, {typed, "typed by the user"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.path.toStdString());
        EXPECT_EQ(getfattr(QFile::encodeName(e.path)), e.description.toUtf8());
        rsDescriptions->seek(e.path);
        EXPECT_EQ(rsDescriptions->text(TableCursor::Description), e.description);
    }
    // The browser's rows show what was chosen.
    ListView* list = form->findChild<ListView*>("lstFound");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->subItem(list->findItem(theirs), 1), "the file manager's text");
    EXPECT_EQ(list->subItem(list->findItem(typed), 1), "typed by the user");
}
