#include "flows/Describe.h"
#include "AppError.h"
#include "store/Store.h"
#include "store/StoredDate.h"
#include "store/TableCursor.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreFixture.h"

#include <QDate>

using namespace bw;
using namespace bw::test;
using Kind = ScriptedPrompter::Kind;

namespace {
const QString Path = "/home/ann/Docs/a.txt";
const QString Name = "a.txt";
const QString AskText = "If this file is in more than one place, click 'Yes,' or otherwise click 'No.'\r\r"
                        "If you're not sure, you should probably click 'No.'";
const QString Old = "2020-05-06 00:00:00";
QString today()
{
    return QDate::currentDate().toString("yyyy-MM-dd") + " 00:00:00";
}
} // namespace

class Describe : public StoreFixture { };

TEST_F(Describe, CreateAsksAndStoresUnderTheChosenKey)
{
    struct Case {
        const char* name;
        int answer;
        QString key;
    } cases[] = {
        {"Yes: every copy", Prompter::Yes, Name},
        {"No: this path", Prompter::No, Path},
        {"Cancel: this path", Prompter::Cancel, Path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& k : {Name, Path}) {
            rsDescriptions->seek(k);
            if (!rsDescriptions->noMatch())
                rsDescriptions->deleteRecord();
        }
        ScriptedPrompter prompter;
        prompter.type("typed text").answer(c.answer);
        DescribePath(Path);
        ASSERT_EQ(prompter.calls().size(), 2u);
        const auto& input = prompter.calls()[0];
        EXPECT_EQ(input.kind, Kind::InputBox);
        EXPECT_EQ(input.text, "Please type in a description for this file in the space below.");
        EXPECT_EQ(input.title, "Create Description for a.txt");
        EXPECT_EQ(input.defaultText, "");
        const auto& ask = prompter.calls()[1];
        EXPECT_EQ(ask.text, AskText);
        EXPECT_EQ(ask.flags, 0x143);
        EXPECT_EQ(ask.title, "Blurbwise");
        EXPECT_EQ(rows(), (std::vector<Row>{{c.key, "typed text", today()}}));
    }
}

TEST_F(Describe, EditAnswersMoveTheKeyAsTheTableSays)
{
    struct Case {
        const char* name;
        bool nameWide;
        int answer;
        QString key;
    } cases[] = {
        {"name-wide, Yes", true, Prompter::Yes, Name},
        {"name-wide, No", true, Prompter::No, Path},
        {"name-wide, Cancel", true, Prompter::Cancel, Name},
        {"path, Yes", false, Prompter::Yes, Name},
        {"path, No", false, Prompter::No, Path},
        {"path, Cancel", false, Prompter::Cancel, Path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& k : {Name, Path}) {
            rsDescriptions->seek(k);
            if (!rsDescriptions->noMatch())
                rsDescriptions->deleteRecord();
        }
        const QString storedKey = c.nameWide ? Name : Path;
        insert({storedKey, "old text", Old});
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Yes).type("new text").answer(c.answer);
        DescribePath(Path);
        ASSERT_EQ(prompter.calls().size(), 3u);
        const auto& show = prompter.calls()[0];
        EXPECT_EQ(show.text, "old text\r\rDo you want to modify this description?");
        EXPECT_EQ(show.flags, 0x104);
        EXPECT_EQ(show.title, Name);
        const auto& edit = prompter.calls()[1];
        EXPECT_EQ(edit.text, "Use the space below to modify the description for this file.");
        EXPECT_EQ(edit.title, "Edit Description for a.txt");
        EXPECT_EQ(edit.defaultText, "old text");
        // The date a description was first stored never changes.
        EXPECT_EQ(rows(), (std::vector<Row>{{c.key, "new text", Old}}));
    }
}

TEST_F(Describe, NoToModifyAndEmptyOrCancelledInputChangeNothing)
{
    insert({Path, "old text", Old});
    const auto before = rows();
    {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::No);
        DescribePath(Path);
    }
    {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Yes).type("");
        DescribePath(Path);
    }
    {
        ScriptedPrompter prompter;
        prompter.type("");
        DescribePath("/elsewhere/new.txt");
    }
    EXPECT_EQ(rows(), before);
}

TEST_F(Describe, RootAndBareNamesAskNoQuestion)
{
    for (const QString& path : {QString("/"), QString("readme")}) {
        ScriptedPrompter prompter;
        prompter.type("about " + path);
        DescribePath(path);
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].title, "Create Description for " + path);
    }
    EXPECT_EQ(rows(), (std::vector<Row>{{"/", "about /", today()}, {"readme", "about readme", today()}}));
}

TEST_F(Describe, PathRecordWinsOverNameWideRecord)
{
    insert({Name, "name-wide", Old});
    insert({Path, "path", Old});
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Yes).type("edited").answer(Prompter::No);
    DescribePath(Path);
    EXPECT_EQ(prompter.calls()[0].text, "path\r\rDo you want to modify this description?");
    EXPECT_EQ(rows(), (std::vector<Row>{{Path, "edited", Old}, {Name, "name-wide", Old}}));
}

TEST_F(Describe, RekeyOntoAnExistingNameIsRefused)
{
    insert({"A.TXT", "someone else's", Old});
    insert({Path, "mine", Old});
    const auto before = rows();
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Yes).type("mine, edited").answer(Prompter::Yes).answer(Prompter::Ok).type("");
    DescribePath(Path);
    ASSERT_EQ(prompter.calls().size(), 5u);
    const auto& error = prompter.calls()[3];
    EXPECT_EQ(error.title, "Error!");
    EXPECT_EQ(error.flags, 0x30);
    EXPECT_TRUE(error.text.startsWith("Error Number: 3022\rError Description: ")) << error.text.toStdString();
    EXPECT_TRUE(error.text.endsWith("\r\rI'm sorry for any inconvenience this may have caused for you."));
    EXPECT_EQ(rows(), before);

    // The modify step answers "nothing stored" to its other caller when the user gives up.
    ScriptedPrompter again;
    again.type("x").answer(Prompter::Yes).answer(Prompter::Ok).type("");
    EXPECT_EQ(EditDescription(Path, Name, "mine", false), std::nullopt);
    EXPECT_EQ(rows(), before);
}

// A write that failed showed the error box and threw away what the user had typed. Now the text is
// offered again, with OK to try again (the question asked anew) and Cancel to give up.
TEST_F(Describe, FailedWriteOffersTheTypedTextAgain)
{
    const QString tooLong(MaxDescriptionWidth + 1, QLatin1Char('x'));
    // A character outside the BMP is one character to the store, two UTF-16 units here.
    const QString widest = QString(MaxDescriptionWidth - 1, QLatin1Char('x')) + QString::fromUtf8("\xf0\x9f\x98\x80");
    struct Case {
        const char* name;
        QString typed;
        int firstAnswer; // 0: a text too wide is refused before the question
        int errorNumber;
        QString retyped; // empty: give up
        int secondAnswer;
        std::vector<Row> after;
    } cases[] = {
        {"duplicate key, then another key", "mine, edited", Prompter::Yes, 3022, "mine, edited", Prompter::No,
            {{Path, "mine, edited", Old}, {"A.TXT", "someone else's", Old}}},
        {"duplicate key, then given up", "mine, edited", Prompter::Yes, 3022, "", 0,
            {{Path, "mine", Old}, {"A.TXT", "someone else's", Old}}},
        {"too wide, then shortened", tooLong, 0, 275, "short", Prompter::No,
            {{Path, "short", Old}, {"A.TXT", "someone else's", Old}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& k : {QString("A.TXT"), Path}) {
            rsDescriptions->seek(k);
            if (!rsDescriptions->noMatch())
                rsDescriptions->deleteRecord();
        }
        insert({"A.TXT", "someone else's", Old});
        insert({Path, "mine", Old});
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Yes).type(c.typed);
        if (c.firstAnswer)
            prompter.answer(c.firstAnswer);
        prompter.answer(Prompter::Ok).type(c.retyped);
        if (!c.retyped.isEmpty())
            prompter.answer(c.secondAnswer);
        DescribePath(Path);
        const size_t error = c.firstAnswer ? 3 : 2;
        ASSERT_GE(prompter.calls().size(), error + 2);
        EXPECT_TRUE(prompter.calls()[error].text.startsWith(QString("Error Number: %1\r").arg(c.errorNumber)))
            << prompter.calls()[error].text.toStdString();
        const auto& retry = prompter.calls()[error + 1];
        EXPECT_EQ(retry.kind, Kind::InputBox);
        EXPECT_EQ(retry.title, "Edit Description for a.txt");
        EXPECT_EQ(
            retry.text, "The description was not saved. It is below: click OK to try again, or Cancel to give up.");
        EXPECT_EQ(retry.defaultText, c.typed);
        EXPECT_EQ(rows(), c.after);
    }
    // The widest text that the field holds is stored at the first try.
    ScriptedPrompter prompter;
    prompter.type(widest).answer(Prompter::No);
    DescribePath("/home/ann/wide.txt");
    EXPECT_TRUE(prompter.finished());
    rsDescriptions->seek("/home/ann/wide.txt");
    EXPECT_EQ(rsDescriptions->text(TableCursor::Description), widest);
}

// A path too long for a key was refused by the engine only after the user had typed.
TEST_F(Describe, PathTooLongForAKeyIsRefusedBeforeTyping)
{
    const QString path = "/" + QString(MaxKeyWidth, QLatin1Char('p'));
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    DescribePath(path);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Error!");
    EXPECT_TRUE(prompter.calls()[0].text.contains("at most 4096")) << prompter.calls()[0].text.toStdString();
    EXPECT_TRUE(rows().empty());
}

TEST_F(Describe, MissingDescriptionReachesTheCaller)
{
    insert({Path, QVariant(), Old});
    ScriptedPrompter prompter;
    try {
        DescribePath(Path);
        ADD_FAILURE() << "a missing description was shown";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number, 94);
    }
}

TEST_F(Describe, EditFromTheBrowserReturnsTheStoredText)
{
    insert({Name, "old", Old});
    ScriptedPrompter prompter;
    prompter.type("new");
    // A bare-name key: name equals path, so no question.
    EXPECT_EQ(EditDescription(Name, Name, "old", true), std::optional<QString>("new"));
    EXPECT_EQ(rows(), (std::vector<Row>{{Name, "new", Old}}));
}
