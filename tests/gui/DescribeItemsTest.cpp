/*
 * Drives the window that gives several items one description at once, through its own widgets, and
 * compares the store before and after. The fixture seeds two rows; each window test builds the
 * window on a list of paths, picks a way of changing the texts, presses OK and reads rows(). The
 * last two tests cover the way in: which argument lists count as several items, and that Main()
 * with two paths shows the window modally and leaves no event loop to run.
 */
#include "describe/frmDescribeItems.h"

#include "startup/Main.h"
#include "store/Store.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreFixture.h"
#include "widgets/ListView.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace bw;
using namespace bw::test;

namespace {

class DescribeItemsTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        insert({"/p/a.jpg", "beach", "2020-01-02 00:00:00"});
        // A key without a folder. The window shows its text for /p/b.jpg, which has no row of its
        // own, but OK writes a new row under the full path and leaves this one as it was.
        insert({"b.jpg", "every b", "2020-01-02 00:00:00"});
    }
    QString today() const { return QDate::currentDate().toString("yyyy-MM-dd") + " 00:00:00"; }
    const QStringList m_paths{"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"};
};

TEST_F(DescribeItemsTest, ListsTheItemsWithTheirNotesAndSetsAllAtOnce)
{
    frmDescribeItems window(m_paths);
    EXPECT_EQ(window.windowTitle(), "Describe 3 items");
    ASSERT_EQ(window.lstItems->count(), 3);
    const QStringList expected[]
        = {{"a.jpg", "beach", "/p/a.jpg"}, {"b.jpg", "every b", "/p/b.jpg"}, {"c.jpg", "", "/p/c.jpg"}};
    // List rows count from 1 and the array from 0, so row 1 is checked against expected[0].
    for (qsizetype row = 1; row <= 3; ++row) {
        const QStringList& cells = expected[row - 1];
        EXPECT_EQ(window.lstItems->text(row), cells[0]);
        EXPECT_EQ(window.lstItems->subItem(row, 1), cells[1]);
        EXPECT_EQ(window.lstItems->subItem(row, 2), cells[2]);
    }
    EXPECT_FALSE(window.txtFind->isEnabled());

    QTest::mouseClick(window.optAppend, Qt::LeftButton);
    QTest::keyClicks(window.txtText, "2024");
    QTest::mouseClick(window.cmdOK, Qt::LeftButton);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(window.written(), 3);
    // a.jpg had a row under its full path, so that row changes and keeps its date; the other two
    // paths get new rows dated today. Appending puts a blank between the texts only where there
    // was one: "beach" becomes "beach 2024", an empty text becomes "2024".
    EXPECT_EQ(rows(),
        (std::vector<Row>{{"/p/a.jpg", "beach 2024", "2020-01-02 00:00:00"}, {"/p/b.jpg", "every b 2024", today()},
            {"/p/c.jpg", "2024", today()}, {"b.jpg", "every b", "2020-01-02 00:00:00"}}));
}

TEST_F(DescribeItemsTest, ReplacesOnlyWhereTheTextIs)
{
    frmDescribeItems window(m_paths);
    window.optReplace->click();
    EXPECT_TRUE(window.txtFind->isEnabled());
    window.txtFind->setText("beach");
    window.txtText->setText("dunes");
    window.cmdOK->click();
    EXPECT_EQ(window.written(), 1);
    EXPECT_EQ(rows().front().description, "dunes");
    EXPECT_EQ(rows().size(), 2u) << "items without the text get no description";
}

TEST_F(DescribeItemsTest, AFailureIsReportedAndKeepsTheWindowAndTheText)
{
    const std::vector<Row> before = rows();
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    // The three good paths come before the overlong one, so unchanged rows at the end show that a
    // failure on the fourth leaves nothing of the others behind.
    frmDescribeItems window(m_paths + QStringList{"/" + QString(5000, 'k')});
    window.show();
    window.txtText->setText("kept");
    window.cmdOK->click();
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Error!");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.txtText->text(), "kept");
    EXPECT_EQ(rows(), before);
}

TEST(ManyItems, FromTheArguments)
{
    QTemporaryDir dir;
    const QByteArray spaced = QFile::encodeName(dir.path()) + "/a /b";
    // Makes a folder "a " with "b" in it. The arguments "<dir>/a" and "/b", joined with a blank,
    // name that existing path, so they count as one item split at its blank, not as two.
    QDir().mkpath(QFile::decodeName(spaced));
    struct Case {
        const char* name;
        QByteArrayList arguments;
        bool many;
    } cases[] = {
        {"one path", {"/a"}, false},
        {"two paths", {"/a", "/b"}, true},
        {"a relative piece", {"/home/ann/My", "Files/a"}, false},
        {"the pieces of a path that exists", {QFile::encodeName(dir.path()) + "/a", "/b"}, false},
        {"a switch", {"//SEARCH", "/x"}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isManyItems(c.arguments), c.many) << c.name;
}

TEST(ManyItemsRun, TheProgramStartedWithSeveralItemsShowsTheWindow)
{
    QTemporaryDir dir;
    qputenv("BLURBWISE_HOME", QFile::encodeName(dir.path()));
    bool shown = false;
    // The start pumps events before the window is there, so the timer looks until it is.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* window = qobject_cast<frmDescribeItems*>(QApplication::activeModalWidget());
        if (!window)
            return;
        // Stopped before the click, because OK ends the modal window and a further tick would find
        // nothing to answer.
        answer.stop();
        shown = true;
        EXPECT_EQ(window->windowTitle(), "Describe 2 items");
        window->txtText->setText("both");
        window->cmdOK->click();
    });
    answer.start(10);
    const MainOutcome outcome = Main({"blurbwise", "/x/one.txt", "/x/two.txt"});
    EXPECT_TRUE(shown);
    EXPECT_FALSE(outcome.runEventLoop);
    const std::vector<Row> stored = readRows(composeDatabasePath(dir.path()));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].key, "/x/one.txt");
    EXPECT_EQ(stored[1].description, "both");
}

} // namespace
