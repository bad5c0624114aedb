#include "AppError.h"
#include "describe/Describe.h"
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
        for (const QString& k : {Name, Path}) {
            rsDescriptions->seek(k);
            if (!rsDescriptions->noMatch())
                rsDescriptions->deleteRecord();
        }
        ScriptedPrompter prompter;
        prompter.type("typed text").answer(c.answer);
        DescribePath(Path);
        ASSERT_EQ(prompter.calls().size(), 2u) << c.name;
        const auto& input = prompter.calls()[0];
        EXPECT_EQ(input.kind, Kind::InputBox);
        EXPECT_EQ(input.text, "Please type in a description for this file in the space below.");
        EXPECT_EQ(input.title, "Create Description for a.txt");
        EXPECT_EQ(input.defaultText, "");
        const auto& ask = prompter.calls()[1];
        EXPECT_EQ(ask.text, AskText);
        EXPECT_EQ(ask.flags, 0x143);
        EXPECT_EQ(ask.title, "Blurbwise");
        EXPECT_EQ(rows(), (std::vector<Row>{{c.key, "typed text", today()}})) << c.name;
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
        ASSERT_EQ(prompter.calls().size(), 3u) << c.name;
        const auto& show = prompter.calls()[0];
        EXPECT_EQ(show.text, "old text\r\rDo you want to modify this description?");
        EXPECT_EQ(show.flags, 0x104);
        EXPECT_EQ(show.title, Name);
        const auto& edit = prompter.calls()[1];
        EXPECT_EQ(edit.text, "Use the space below to modify the description for this file.");
        EXPECT_EQ(edit.title, "Edit Description for a.txt");
        EXPECT_EQ(edit.defaultText, "old text");
        // The date a description was first stored never changes.
        EXPECT_EQ(rows(), (std::vector<Row>{{c.key, "new text", Old}})) << c.name;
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
    prompter.answer(Prompter::Yes).type("mine, edited").answer(Prompter::Yes).answer(Prompter::Ok);
    DescribePath(Path);
    ASSERT_EQ(prompter.calls().size(), 4u);
    const auto& error = prompter.calls()[3];
    EXPECT_EQ(error.title, "Error!");
    EXPECT_EQ(error.flags, 0x30);
    EXPECT_TRUE(error.text.startsWith("Error Number: 3022\rError Description: ")) << error.text.toStdString();
    EXPECT_TRUE(error.text.endsWith("\r\rI'm sorry for any inconvenience this may have caused for you."));
    EXPECT_EQ(rows(), before);

    // The modify step answers "nothing stored" to its other caller.
    ScriptedPrompter again;
    again.type("x").answer(Prompter::Yes).answer(Prompter::Ok);
    EXPECT_EQ(EditDescription(Path, Name, "mine", false), std::nullopt);
    EXPECT_EQ(rows(), before);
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
