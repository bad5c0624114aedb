#include "browser/frmFind.h"
#include "browser/frmImportCsv.h"
#include "qt/QtWaitCursor.h"
#include "store/Database.h"
#include "store/Store.h"
#include "support/PythonCsv.h"
#include "support/ScriptedFileDialogs.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreFixture.h"
#include "support/TestClock.h"
#include "widgets/ListView.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace bw;
using namespace bw::test;

namespace {

using Cells = std::vector<QStringList>;

const QString Day = "2024-03-05 00:00:00";
const QString TooLongText = "The file name you entered is longer than the excepted maximum length (greater than %1 "
                            "characters!).  However, this has been corrected, so please try again.";

class BrowserCsv : public StoreFixture {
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

    ListView* list() const { return form->findChild<ListView*>("lstFound"); }
    void search(const QString& words)
    {
        QLineEdit* box = form->findChild<QLineEdit*>("txtWords");
        box->setText(words);
        QTest::keyClick(box, Qt::Key_Return);
    }
    Cells listed() const
    {
        Cells cells;
        for (qsizetype i = 1; i <= list()->count(); ++i)
            cells.push_back({list()->text(i), list()->subItem(i, 1), list()->subItem(i, 2)});
        return cells;
    }
    void exportTo(const QString& path)
    {
        ScriptedFileDialogs dialogs;
        dialogs.choose(path);
        form->mnuOptionsExport->trigger();
        ASSERT_EQ(dialogs.calls().size(), 1u);
        exportTitle = dialogs.calls()[0].dialog.title;
    }
    void importFrom(const QString& path)
    {
        ScriptedFileDialogs dialogs;
        dialogs.choose(path);
        form->mnuOptionsImport->trigger();
        ASSERT_EQ(dialogs.calls().size(), 1u);
        EXPECT_EQ(dialogs.calls()[0].kind, ScriptedFileDialogs::Kind::Open);
        EXPECT_EQ(dialogs.calls()[0].dialog.title, "Import Descriptions");
    }
    QString file(const char* name) const { return folder() + "/" + name; }
    void writeFile(const QString& path, const QByteArray& bytes) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    std::unique_ptr<frmFind> form;
    QString exportTitle;
};

} // namespace

// Export the list, empty the store, import the file: every text comes back byte for byte, the store
// and the list are as they were. Python's reader sees exactly the list's rows.
TEST_F(BrowserCsv, RoundTripLosesNothing)
{
    const std::vector<Row> stored = {
        {"/home/ann/a, b.txt", "commas, inside, fields", "2000-01-17 15:04:05"},
        {"/home/ann/quote\"d.txt", "she said \"hi\", then \"bye\"", Day},
        {"/home/ann/lines.txt", "first line\r\nsecond line\nthird", Day},
        {"  blanks.txt  ", "  blanks at both ends  ", "1999-12-31 23:59:59"},
        {"/home/zoë/Ünïcödé €.txt", "日本語の説明 — ✓ 🙂", "2024-03-05 00:00:01"},
        {"\"", "\"\"", Day},
    };
    for (const Row& r : stored)
        insert(r);
    search("*");
    const Cells before = listed();
    ASSERT_EQ(before.size(), stored.size());

    const QString path = file("all.csv");
    exportTo(path);
    EXPECT_EQ(exportTitle, "Export All Descriptions");
    EXPECT_EQ(pythonCsvRows(path), before);
    EXPECT_TRUE(fileBytes(path).endsWith("\"\r\n"));
    EXPECT_FALSE(fileBytes(path).startsWith("\xEF\xBB\xBF"));

    dbDescriptions->exec("DELETE FROM Descriptions");
    ScriptedPrompter noBoxes;
    importFrom(path);
    std::vector<Row> expected = stored;
    std::sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(listed(), before);
    EXPECT_EQ(form->windowTitle(), QString("Blurbwise - (%1)").arg(stored.size()));
}

TEST_F(BrowserCsv, AnEmptyCellIsWrittenAsEmptyQuotesAndSkippedOnImport)
{
    insert({"/d/a.txt", "alpha", Day});
    insert({"/d/b.txt", "beta", QVariant()});
    search("");
    const QString path = file("out.csv");
    exportTo(path);
    EXPECT_TRUE(fileBytes(path).contains("\"/d/b.txt\",\"beta\",\"\"\r\n")) << fileBytes(path).toStdString();
    dbDescriptions->exec("DELETE FROM Descriptions");
    importFrom(path);
    EXPECT_EQ(rows(), (std::vector<Row>{{"/d/a.txt", "alpha", Day}}));
}

TEST_F(BrowserCsv, ExportWritesTheSelectedRowsOrAllListedInListOrder)
{
    for (const char* key : {"/d/1", "/d/2", "/d/3", "/d/4"})
        insert({key, "listed", Day});
    insert({"/d/hidden", "not this one", Day});
    search("listed");
    list()->setSort(true, 0, 1);
    const Cells all = listed();
    ASSERT_EQ(all.size(), 4u);

    exportTo(file("all.csv"));
    EXPECT_EQ(exportTitle, "Export All Descriptions");
    EXPECT_EQ(pythonCsvRows(file("all.csv")), all) << "every listed row, none that the search hid";

    list()->setSelected(3, true);
    list()->setSelected(1, true);
    exportTo(file("some.csv"));
    EXPECT_EQ(exportTitle, "Export Selected Descriptions");
    EXPECT_EQ(pythonCsvRows(file("some.csv")), (Cells{all[0], all[2]}));
    EXPECT_EQ(form->windowTitle(), "Blurbwise - (4)") << "the export changes nothing in the window";
    EXPECT_EQ(list()->selectedRows(), (std::vector<qsizetype>{1, 3}));

    // An existing file is replaced whole.
    writeFile(file("some.csv"), QByteArray(10000, 'x'));
    exportTo(file("some.csv"));
    EXPECT_EQ(pythonCsvRows(file("some.csv")), (Cells{all[0], all[2]}));
}

TEST_F(BrowserCsv, ImportMergesIntoTheStoreAndTheList)
{
    insert({"C:\\Docs\\A.txt", "old a", Day});
    insert({"/docs/hidden.txt", "old hidden", Day});
    insert({"/docs/kept.txt", "listed", Day});
    search("old a");
    list()->setSort(true, 0, 0);
    ASSERT_EQ(listed(), (Cells{{"C:\\Docs\\A.txt", "old a", "3/5/2024"}}));
    // Keys written on Windows and name-wide keys compare case-blind; full paths exactly.
    writeFile(file("in.csv"),
        "\"c:\\docs\\a.TXT\",\"new a\",\"1/17/2000 3:04:05 PM\"\r\n"
        "\"/docs/hidden.txt\",\"new hidden\",\"1/18/2000\"\r\n"
        "\"brand new.txt\",\"fresh\",\"1/19/2000\"\r\n"
        "\"BRAND NEW.txt\",\"fresher\",\"1/20/2000\"\r\n"
        "\"/docs/skipped.txt\",\"\",\"1/20/2000\"\r\n");
    importFrom(file("in.csv"));
    EXPECT_EQ(rows(),
        (std::vector<Row>{{"/docs/hidden.txt", "new hidden", "2000-01-18 00:00:00"}, {"/docs/kept.txt", "listed", Day},
            {"C:\\Docs\\A.txt", "new a", "2000-01-17 15:04:05"}, {"brand new.txt", "fresher", "2000-01-20 00:00:00"}}));
    // The known key keeps its letter case in its row; the hidden one and the new one are added, and
    // the sorted list places them by its sort.
    EXPECT_EQ(listed(),
        (Cells{{"/docs/hidden.txt", "new hidden", "1/18/2000"}, {"brand new.txt", "fresher", "1/20/2000"},
            {"C:\\Docs\\A.txt", "new a", "1/17/2000 3:04:05 PM"}}));
    EXPECT_TRUE(list()->sorted());
    EXPECT_EQ(form->windowTitle(), "Blurbwise - (3)");

    // An empty file merges nothing and only sets the count.
    form->setWindowTitle("Blurbwise");
    writeFile(file("empty.csv"), "");
    importFrom(file("empty.csv"));
    EXPECT_EQ(form->windowTitle(), "Blurbwise - (3)");
}

TEST_F(BrowserCsv, AFailingRecordStopsTheImportAndKeepsWhatCameBefore)
{
    writeFile(file("bad.csv"),
        "\"/d/1\",\"one\",\"1/17/2000\"\r\n\"/d/2\",\"two\",\"someday\"\r\n\"/d/3\",\"three\",\"1/17/2000\"\r\n");
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    importFrom(file("bad.csv"));
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Error!");
    EXPECT_EQ(
        prompter.calls()[0].text, errorBoxText(13, "\"someday\" in line 2 of " + file("bad.csv") + " is not a date."));
    EXPECT_EQ(rows(), (std::vector<Row>{{"/d/1", "one", "2000-01-17 00:00:00"}}));
    EXPECT_EQ(listed(), (Cells{{"/d/1", "one", "1/17/2000"}}));
    EXPECT_EQ(form->windowTitle(), "Blurbwise") << "the caption is not updated";

    // A file that cannot be read, and an export that cannot be written, are reported too.
    ScriptedPrompter more;
    more.answer(Prompter::Ok).answer(Prompter::Ok);
    importFrom(file("missing.csv"));
    exportTo(file("no such folder/out.csv"));
    ASSERT_EQ(more.calls().size(), 2u);
    EXPECT_TRUE(more.calls()[0].text.contains(file("missing.csv"))) << more.calls()[0].text.toStdString();
    EXPECT_TRUE(more.calls()[1].text.contains(file("no such folder/out.csv"))) << more.calls()[1].text.toStdString();
}

// A large import runs with the window answering: the progress dialog paints its count of records
// and bytes while a timer of the window keeps firing, under the hourglass; Cancel keeps whole
// batches only (a prefix of the file, each record whole, as many as the message says and the list
// shows), and a cancel while the dates are read imports nothing.
TEST_F(BrowserCsv, ALargeImportAnswersEventsAndACancelKeepsWholeBatches)
{
    constexpr int Records = 30000;
    QByteArray csv;
    std::vector<Row> expected;
    for (int i = 0; i < Records; ++i) {
        const QString key = QStringLiteral("/big/%1.txt").arg(i, 6, 10, QLatin1Char('0'));
        const QString text = QStringLiteral("text of record %1, \"quoted\"\nand a second line").arg(i);
        csv += "\"" + key.toUtf8() + "\",\"" + QString(text).replace("\"", "\"\"").toUtf8() + "\",\"1/17/2000\"\r\n";
        expected.push_back({key, text, "2000-01-17 00:00:00"});
    }
    writeFile(file("big.csv"), csv);
    // The program's own hourglass, as the program installs it.
    QtWaitCursor cursor;
    WaitCursor::install(&cursor);

    struct Case {
        const char* name;
        bool cancelDuringMerge; // else at once, while the dates are read
    } cases[] = {{"cancelled while the dates are read", false}, {"cancelled once a batch is in", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every pump runs the events, so that the cancel lands where the case wants it.
        TestClock clock(TestClock::EveryPump);
        int ticks = 0;
        bool hourglass = false;
        QString progressText;
        QTimer timer;
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* dialog = form->findChild<frmImportCsv*>("frmImportCsv");
            if (!dialog || !dialog->isVisible())
                return;
            ++ticks;
            hourglass = hourglass
                || (QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
            if (dialog->lblProgress->text().startsWith("Importing"))
                progressText = dialog->lblProgress->text();
            const bool batchIn = list()->count() > 0;
            if (!dialog->cancelled() && (!c.cancelDuringMerge || batchIn))
                QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
        });
        timer.start();
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Ok);
        importFrom(file("big.csv"));
        timer.stop();

        EXPECT_GT(ticks, 0) << "no event answered during the import";
        EXPECT_TRUE(hourglass);
        const std::vector<Row> stored = rows();
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_TRUE(prompter.calls()[0].text.contains("was cancelled")) << prompter.calls()[0].text.toStdString();
        EXPECT_TRUE(prompter.calls()[0].text.contains(QStringLiteral("The %1 description(s)").arg(stored.size())))
            << prompter.calls()[0].text.toStdString();
        EXPECT_EQ(list()->count(), qsizetype(stored.size()));
        if (c.cancelDuringMerge) {
            EXPECT_GT(stored.size(), 0u);
            EXPECT_LT(stored.size(), size_t(Records));
            EXPECT_TRUE(progressText.contains("records read")) << progressText.toStdString();
        } else {
            EXPECT_EQ(stored.size(), 0u);
        }
        // The file's first records, each whole: the keys sort as the file lists them.
        EXPECT_EQ(stored, std::vector<Row>(expected.begin(), expected.begin() + qsizetype(stored.size())));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    WaitCursor::reset();
}

TEST_F(BrowserCsv, DialogPaths)
{
    insert({"/d/a.txt", "alpha", Day});
    search("");
    {
        // Cancel: nothing written, nothing shown, for both commands.
        ScriptedFileDialogs dialogs;
        ScriptedPrompter noBoxes;
        dialogs.cancel().cancel();
        form->mnuOptionsExport->trigger();
        form->mnuOptionsImport->trigger();
        EXPECT_EQ(dialogs.calls().size(), 2u);
        EXPECT_EQ(rows().size(), 1u);
    }
    {
        ScriptedFileDialogs dialogs;
        ScriptedPrompter prompter;
        dialogs.fail(0x3002);
        prompter.answer(Prompter::Ok);
        form->mnuOptionsExport->trigger();
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].text, "Sorry, but an unexpected error occurred.  Please try again.");
        EXPECT_EQ(prompter.calls()[0].flags, 0x10);
        EXPECT_EQ(prompter.calls()[0].title, "Error!");
    }
    // A name too long for the buffer: the box names 300, the dialog comes again under the same title
    // with the buffer it asked for, and the import later gets that buffer too.
    QString longFolder = folder();
    for (int i = 0; i < 8; ++i)
        longFolder += "/" + QString(50, QChar('a' + i));
    ASSERT_TRUE(QDir().mkpath(longFolder));
    const QString longPath = longFolder + "/out.csv";
    ASSERT_GT(longPath.size(), 400);
    {
        ScriptedFileDialogs dialogs;
        ScriptedPrompter prompter;
        dialogs.choose(longPath).choose(longPath);
        prompter.answer(Prompter::Ok);
        form->mnuOptionsExport->trigger();
        form->mnuOptionsImport->trigger();
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].text, TooLongText.arg(300));
        EXPECT_EQ(prompter.calls()[0].flags, 0x10);
        EXPECT_EQ(prompter.calls()[0].title, "Maximum Length Exceeded");
        ASSERT_EQ(dialogs.calls().size(), 3u);
        const int needed = int(longPath.size()) + 1;
        EXPECT_EQ(dialogs.calls()[0].dialog.maxFile, 300);
        EXPECT_EQ(dialogs.calls()[1].dialog.title, "Export All Descriptions");
        EXPECT_EQ(dialogs.calls()[1].dialog.maxFile, needed);
        EXPECT_EQ(dialogs.calls()[2].dialog.maxFile, needed);
        EXPECT_EQ(dialogs.calls()[0].dialog.owner, form.get());
    }
    EXPECT_EQ(pythonCsvRows(longPath), (Cells{{"/d/a.txt", "alpha", "3/5/2024"}}));
}

// The whole list out and back in: 100,000 descriptions, the same store and the same list.
TEST_F(BrowserCsv, HundredThousandDescriptionsRoundTrip)
{
    dbDescriptions->exec(R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
        INSERT INTO Descriptions SELECT '/home/ann/Docs/file ' || i || '.txt',
            'Description "' || i || '", with a comma' || char(10) || 'and a line',
            printf('20%02d-%02d-%02d %s', i % 25, i % 12 + 1, i % 28 + 1,
                CASE WHEN i % 2 THEN '00:00:00' ELSE printf('%02d:%02d:%02d', i % 24, i % 60, i % 59) END)
        FROM n)");
    const std::vector<Row> before = rows();
    search("");
    const Cells listedBefore = listed();
    exportTo(file("all.csv"));
    dbDescriptions->exec("DELETE FROM Descriptions");
    importFrom(file("all.csv"));
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(listed(), listedBefore);
    EXPECT_EQ(form->windowTitle(), "Blurbwise - (100000)");
}
