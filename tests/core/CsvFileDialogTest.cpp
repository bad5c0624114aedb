#include "exchange/CsvFileDialog.h"
#include "support/ScriptedFileDialogs.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

using namespace bw;
using namespace bw::test;

namespace {
const QString TooLongText = "The file name you entered is longer than the excepted maximum length (greater than %1 "
                            "characters!).  However, this has been corrected, so please try again.";
const QString Filter = QString("Comma Delimited Text File (*.csv)") + QChar(0) + "*.csv" + QChar(0) + QChar(0);
} // namespace

class CsvFileDialog : public ::testing::Test {
protected:
    OpenFileName CsvDialog = makeCsvDialog(nullptr);
    int MaxFileNameLength = InitialMaxFileNameLength;
};

TEST_F(CsvFileDialog, ShowsTheRecordAndReturnsThePath)
{
    ScriptedFileDialogs dialogs;
    dialogs.choose("/home/ann/out.csv").choose("/home/ann/in.csv");
    EXPECT_EQ(showCsvDialog(CsvDialogKind::Save, "Export All Descriptions", CsvDialog, MaxFileNameLength),
        "/home/ann/out.csv");
    EXPECT_EQ(
        showCsvDialog(CsvDialogKind::Open, "Import Descriptions", CsvDialog, MaxFileNameLength), "/home/ann/in.csv");
    ASSERT_EQ(dialogs.calls().size(), 2u);
    const auto& save = dialogs.calls()[0];
    EXPECT_EQ(save.kind, ScriptedFileDialogs::Kind::Save);
    EXPECT_EQ(save.dialog.title, "Export All Descriptions");
    EXPECT_EQ(save.dialog.structSize, 76);
    EXPECT_EQ(save.dialog.flags, 0x1806);
    EXPECT_EQ(save.dialog.filter, Filter);
    EXPECT_EQ(save.dialog.defaultExtension, "csv");
    EXPECT_EQ(save.dialog.maxFile, 300);
    EXPECT_EQ(save.dialog.file, QString(300, ' '));
    EXPECT_EQ(dialogs.calls()[1].kind, ScriptedFileDialogs::Kind::Open);
    EXPECT_EQ(dialogs.calls()[1].dialog.title, "Import Descriptions");
}

TEST_F(CsvFileDialog, CancelErrorAndEmptyNameGiveNoPath)
{
    struct Case {
        const char* name;
        int error; // -1: the dialog returns an empty name
        std::vector<ScriptedPrompter::Call> boxes;
    } cases[] = {
        {"cancel", DialogCancelled, {}},
        {"unexpected error", 0x3002,
            {{ScriptedPrompter::Kind::MsgBox, "Sorry, but an unexpected error occurred.  Please try again.", 0x10,
                "Error!", {}}}},
        {"empty name", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFileDialogs dialogs;
        ScriptedPrompter prompter;
        if (c.error < 0)
            dialogs.choose("");
        else
            dialogs.fail(c.error);
        for (size_t i = 0; i < c.boxes.size(); ++i)
            prompter.answer(Prompter::Ok);
        EXPECT_EQ(showCsvDialog(CsvDialogKind::Save, "Export All Descriptions", CsvDialog, MaxFileNameLength), "");
        ASSERT_EQ(prompter.calls().size(), c.boxes.size());
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(prompter.calls()[i].text, c.boxes[i].text);
            EXPECT_EQ(prompter.calls()[i].flags, c.boxes[i].flags);
            EXPECT_EQ(prompter.calls()[i].title, c.boxes[i].title);
        }
        EXPECT_EQ(dialogs.calls().size(), 1u);
        EXPECT_EQ(MaxFileNameLength, 300);
    }
}

TEST_F(CsvFileDialog, TooLongNameEnlargesTheBufferForGood)
{
    const QString longPath = "/home/ann/" + QString(400, 'x') + ".csv";
    const QString longer = "/home/ann/" + QString(600, 'y') + ".csv";
    ScriptedFileDialogs dialogs;
    ScriptedPrompter prompter;
    dialogs.choose(longPath).choose(longer);
    prompter.answer(Prompter::Ok).answer(Prompter::Ok);
    EXPECT_EQ(
        showCsvDialog(CsvDialogKind::Save, "Export Selected Descriptions", CsvDialog, MaxFileNameLength), longPath);
    const int first = int(longPath.size()) + 1;
    EXPECT_EQ(MaxFileNameLength, first);
    // The enlarged buffer serves the window's later dialogs, the import's too.
    EXPECT_EQ(showCsvDialog(CsvDialogKind::Open, "Import Descriptions", CsvDialog, MaxFileNameLength), longer);
    EXPECT_EQ(MaxFileNameLength, int(longer.size()) + 1);

    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_EQ(prompter.calls()[0].text, TooLongText.arg(300));
    EXPECT_EQ(prompter.calls()[0].flags, 0x10);
    EXPECT_EQ(prompter.calls()[0].title, "Maximum Length Exceeded");
    EXPECT_EQ(prompter.calls()[1].text, TooLongText.arg(first));

    // Shown again under the same title, with the buffer that the dialog asked for.
    std::vector<std::pair<std::string, int>> shown;
    for (const auto& call : dialogs.calls())
        shown.push_back({call.dialog.title.toStdString(), call.dialog.maxFile});
    EXPECT_EQ(shown,
        (std::vector<std::pair<std::string, int>>{{"Export Selected Descriptions", 300},
            {"Export Selected Descriptions", first}, {"Import Descriptions", first},
            {"Import Descriptions", int(longer.size()) + 1}}));
}
