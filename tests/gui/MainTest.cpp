/*
 * Calls the program's entry point inside the test process with made-up command lines, then checks
 * the returned outcome, the boxes that were raised and what the store file holds. The fixture
 * points BLURBWISE_HOME at a temporary folder before each of its tests, and a ScriptedPrompter
 * supplies queued answers and records each box in order, so the answers have to be queued before
 * Main is called. Tests that need earlier content set DatabasePath and fill the store first. The
 * open store and the windows are global to the process, so the teardown clears both, and a test
 * that restarts the browser to see what is said again clears them itself in between.
 */
#include "startup/Main.h"
#include "browser/frmFind.h"
#include "platform/PathText.h"
#include "platform/StoreFileSystems.h"
#include "startup/frmSplash.h"
#include "store/Store.h"
#include "support/FixedMounts.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreFixture.h"
#include "widgets/ListView.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace bw;
using namespace bw::test;

TEST(StartupMode, FromTheCommandLine)
{
    // The rows fix where a switch ends. //UNINSTALL counts in any letter case but only as the
    // whole line, so "//UNINSTALL x" is a path to describe. //SEARCH and //LEFTOUT may be followed
    // by a blank and more text, yet "//SEARCHING" is a path again. For the other modes the path
    // column is only a filler.
    struct Case {
        QStringList args;
        StartupMode mode;
        QString path; // what the describe mode hands on
    } cases[] = {
        {{"blurbwise"}, StartupMode::Browse, ""},
        {{"blurbwise", "//UNINSTALL"}, StartupMode::Uninstall, ""},
        {{"blurbwise", "//uninstall"}, StartupMode::Uninstall, ""},
        {{"blurbwise", "//UnInstall"}, StartupMode::Uninstall, ""},
        {{"blurbwise", "//UNINSTALL", "x"}, StartupMode::Describe, "//UNINSTALL x"},
        {{"blurbwise", "x//UNINSTALL"}, StartupMode::Describe, "x//UNINSTALL"},
        {{"blurbwise", "/home/ann/My", "Files/a", "b.txt"}, StartupMode::Describe, "/home/ann/My Files/a b.txt"},
        {{"blurbwise", "\"/a b/c\""}, StartupMode::Describe, "/a b/c"},
        {{"blurbwise", "\"/a b/c"}, StartupMode::Describe, "/a b/c"},
        {{"blurbwise", "/a \"b\" c"}, StartupMode::Describe, "/a \"b\" c"},
        {{"blurbwise", "/a/c\""}, StartupMode::Describe, "/a/c"},
        {{"blurbwise", "//SEARCH", "quarterly", "figures"}, StartupMode::Search, ""},
        {{"blurbwise", "//search"}, StartupMode::Search, ""},
        {{"blurbwise", "//SEARCHING"}, StartupMode::Describe, "//SEARCHING"},
        {{"blurbwise", "//LEFTOUT"}, StartupMode::LeftOut, ""},
        {{"blurbwise", "//LEFTOUT", "a\nb"}, StartupMode::LeftOut, ""},
    };
    // The arguments after the program name are joined by single blanks, which puts an unquoted
    // path back together: "/home/ann/My", "Files/a", "b.txt" gives "/home/ann/My Files/a b.txt". A
    // quote at either end is then dropped even without its partner, while quotes inside the text,
    // as in /a "b" c, stay.
    for (const Case& c : cases) {
        const QString cmd = commandLineOf(c.args);
        SCOPED_TRACE(cmd.toStdString());
        EXPECT_EQ(startupModeOf(cmd), c.mode);
        if (c.mode == StartupMode::Describe) {
            EXPECT_EQ(stripSurroundingQuotes(cmd), c.path);
        }
    }
}

class MainRun : public ::testing::Test {
protected:
    // The environment variable belongs to the process and outlives the test. Setting it afresh
    // here also undoes the tests that point it at an unusable folder.
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no start runs against a
        // home folder that was never made.
        ASSERT_TRUE(m_dir.isValid());
        qputenv("BLURBWISE_HOME", QFile::encodeName(m_dir.path()));
        // Only the path is worked out here. No file exists yet, which lets tests check whether a
        // start created the store.
        m_store = composeDatabasePath(m_dir.path());
    }
    void TearDown() override { closeEverything(); }
    // The store and every window, without the browser's unload, which would end the test program.
    void closeEverything()
    {
        // This also runs when the store is closed already, as after a describe start, so
        // CloseStore has to put up with a second call.
        CloseStore();
        // A window's popup menus are top-level too, and go with their window.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows << w;
        // A QPointer turns null when its widget dies. A menu already deleted along with its window
        // therefore becomes a delete of null, which does nothing, where a plain pointer would be
        // freed twice.
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
    }
    // Removed with everything in it when the fixture is destroyed, which is after TearDown has
    // closed the store inside it.
    QTemporaryDir m_dir;
    QString m_store;
    // The machine's own mounts stay out of these starts: a drive that another test has mounted
    // with notes on it would be offered in a box.
    FixedMounts m_noMounts;
};

TEST_F(MainRun, FirstDescribeCreatesTheStoreThenAsks)
{
    // Neither the folder nor the file is created, so this also shows that a path can be described
    // without existing.
    const QString path = m_dir.path() + "/My Files/a b.txt";
    ScriptedPrompter prompter;
    // One reply for each expected box, in order: the text for the input box, then No for the
    // question that follows it.
    prompter.type("my notes").answer(Prompter::No);
    prompter.onCall([&](const ScriptedPrompter::Call& call) {
        if (call.kind != ScriptedPrompter::Kind::InputBox)
            return;
        // By the time the first dialog shows, the store exists and is open, and the splash is gone.
        EXPECT_TRUE(QFile::exists(m_store));
        EXPECT_NE(dbDescriptions, nullptr);
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    });
    // The shell split the unquoted path at its blanks.
    const MainOutcome outcome = Main({"blurbwise", m_dir.path() + "/My", "Files/a", "b.txt"});
    EXPECT_FALSE(outcome.runEventLoop);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(dbDescriptions, nullptr) << "the describe mode closes the store";
    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_EQ(prompter.calls()[0].title, "Create Description for a b.txt");
    // The stored date is the current day with its time set to midnight.
    EXPECT_EQ(readRows(m_store),
        (std::vector<Row>{{path, "my notes", QDate::currentDate().toString("yyyy-MM-dd") + " 00:00:00"}}));

    // The next start finds it and shows it again.
    ScriptedPrompter second;
    second.answer(Prompter::No);
    // This time the path comes as one argument with literal quotes around it. It must lead to the
    // same key as the split form above, or the program would ask for a new description instead of
    // showing the stored one.
    Main({"blurbwise", "\"" + path + "\""});
    ASSERT_EQ(second.calls().size(), 1u);
    EXPECT_EQ(second.calls()[0].text, "my notes\r\rDo you want to modify this description?");
    EXPECT_EQ(second.calls()[0].title, "a b.txt");
}

// The scripts of GNOME Files and Caja hand on the selected items they could not describe.
TEST_F(MainRun, LeftOutItemsAreNamedWithoutTouchingTheStore)
{
    // Names are joined by a blank like any other arguments, so "/x/b\nc" and "/y" come out as
    // "/x/b\nc /y", with the line break inside the name kept. Without names a general sentence
    // takes the place of the list.
    for (const auto& [names, said] : {std::pair{QStringList{"//LEFTOUT", "b\nc"}, QString("\r\rb\nc\r\r")},
             std::pair{QStringList{"//LEFTOUT"}, QString("None of the selected items was described")},
             std::pair{QStringList{"//LEFTOUT", "/x/b\nc", "/y"}, QString("\r\r/x/b\nc /y\r\r")}}) {
        // A new prompter for each round, so its record starts empty and the count of one box holds
        // for this start alone.
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Ok);
        const MainOutcome outcome = Main(QStringList{"blurbwise"} + names);
        EXPECT_FALSE(outcome.runEventLoop);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_FALSE(QFile::exists(m_store));
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_TRUE(prompter.calls()[0].text.contains(said)) << prompter.calls()[0].text.toStdString();
    }
}

TEST_F(MainRun, UninstallTouchesNoStore)
{
    ScriptedPrompter prompter;
    // Declining is enough for this test: the question must come up, and the start must end,
    // without a store being created on the way.
    prompter.answer(Prompter::No);
    const MainOutcome outcome = Main({"blurbwise", "//uninstall"});
    EXPECT_FALSE(outcome.runEventLoop);
    EXPECT_FALSE(QFile::exists(m_store));
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "CONFIRM UNINSTALL!");
}

TEST_F(MainRun, BrowseRegistersTheRunningProgramAndUninstallRemovesIt)
{
    const QString entry = qEnvironmentVariable("XDG_DATA_HOME") + "/applications/org.blurbwise.Blurbwise.desktop";
    ScriptedPrompter prompter;
    EXPECT_TRUE(Main({"blurbwise"}).runEventLoop);
    // The test program is the running executable here.
    EXPECT_TRUE(fileBytes(entry).contains("Exec=" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "\n"))
        << fileBytes(entry).toStdString();

    // Yes confirms the removal and Ok closes the box after it. The browser and store of the first
    // start are still open here, so the uninstall runs beside them.
    prompter.answer(Prompter::Yes).answer(Prompter::Ok);
    EXPECT_FALSE(Main({"blurbwise", "//UNINSTALL"}).runEventLoop);
    EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(MainRun, BrowseShowsTheBrowser)
{
    ScriptedPrompter prompter;
    const MainOutcome outcome = Main({"blurbwise"});
    // Main only reports that an event loop is wanted and leaves running it to its caller. It has
    // returned by now with the window still up, so the window can be examined directly.
    EXPECT_TRUE(outcome.runEventLoop);
    EXPECT_TRUE(QFile::exists(m_store));
    EXPECT_NE(rsDescriptions, nullptr);
    QWidget* browser = nullptr;
    // Main hands back no window, so the browser is looked up among the top-level widgets by its
    // object name.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmFind")
            browser = w;
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->isVisible());
    EXPECT_EQ(browser->windowTitle(), "Blurbwise");
}

TEST_F(MainRun, BrowseOnAShareSaysOnceWhatThatCosts)
{
    class EverythingIsShared final : public StoreFileSystems {
    public:
        // The path is ignored, so wherever the temporary folder really lies, the store counts as
        // being on a share.
        QString networkKind(const QByteArray&) override { return QStringLiteral("SMB/CIFS"); }
    } shared;
    StoreFileSystems::install(&shared);
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    const MainOutcome outcome = Main({"blurbwise"});
    // Taken out before the first ASSERT, because a failing one leaves the test at once and the
    // local object would go while still installed.
    StoreFileSystems::reset();
    EXPECT_TRUE(outcome.runEventLoop);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_TRUE(prompter.calls()[0].text.contains("network file system (SMB/CIFS)"));
    EXPECT_TRUE(prompter.calls()[0].text.contains("Keep the store on a local disk"));
}

TEST_F(MainRun, BrowseSaysOnceWhichDrivesTookTheirNotesAlongAndWhichCouldNot)
{
    const QString a = m_dir.filePath("media/A");
    const QString b = m_dir.filePath("media/B");
    const QString c = m_dir.filePath("media/C");
    const QString d = m_dir.filePath("media/D");
    // CreateStore and OpenStore take no path and work on this global, so it has to be set before
    // them; no start has run yet in this test.
    DatabasePath = m_store;
    CreateStore();
    OpenStore();
    // Volume 1111-AAAA has two descriptions at A and is mounted at B below, where no key is in the
    // way, so both can move. The PHOTOS volume moves from C to D, where one.jpg is already
    // described. That single clash holds back two.jpg as well: everything under C stays.
    describeOnVolume("1111-AAAA", a, a + "/notes.txt", "the stick's notes");
    describeOnVolume("1111-AAAA", a, a + "/more.txt", "more");
    describeOnVolume("label:PHOTOS:1000", c, c + "/one.jpg", "a photo");
    describeOnVolume("label:PHOTOS:1000", c, c + "/two.jpg", "another");
    describeOnVolume("label:PHOTOS:1000", d, d + "/one.jpg", "written at D meanwhile");
    CloseStore();
    // The device names carry the same identities as the descriptions above: uuid-1111-AAAA for the
    // first volume, and label-PHOTOS-size-1000 for "label:PHOTOS:1000".
    FixedMounts mounts(
        mountLine(40, b, "vfat", "/dev/uuid-1111-AAAA") + mountLine(41, d, "ext4", "/dev/label-PHOTOS-size-1000"));

    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    ASSERT_TRUE(Main({"blurbwise"}).runEventLoop);
    // Both drives are reported in one box, so the single queued Ok is enough.
    ASSERT_EQ(prompter.calls().size(), 1u);
    const QString said = prompter.calls()[0].text;
    EXPECT_TRUE(said.contains(QStringLiteral("2 description(s) followed their drive from %1 to %2.").arg(a, b)))
        << said.toStdString();
    EXPECT_TRUE(said.contains(
        QStringLiteral("The descriptions under %1 stay there, though their drive is at %2 now").arg(c, d)))
        << said.toStdString();
    EXPECT_TRUE(said.contains(d + "/one.jpg")) << said.toStdString();

    // The drive that moved is settled; the one held back by a key in the way is said again.
    closeEverything();
    ScriptedPrompter again;
    again.answer(Prompter::Ok);
    ASSERT_TRUE(Main({"blurbwise"}).runEventLoop);
    ASSERT_EQ(again.calls().size(), 1u);
    EXPECT_FALSE(again.calls()[0].text.contains(a)) << again.calls()[0].text.toStdString();
    EXPECT_TRUE(again.calls()[0].text.contains(c));
}

TEST_F(MainRun, ADriveWithNotesFromAnotherMachineIsOfferedOnceAndImportedWithItsConflictsNamed)
{
    const QString stick = m_dir.filePath("media/STICK");
    QDir().mkpath(stick);
    // Both files the notes speak of are made, empty. Each temporary QFile closes its file again
    // when it is destroyed.
    for (const char* name : {"/a.txt", "/b.txt"})
        QFile(stick + name).open(QIODevice::WriteOnly);
    QFile ion(stick + "/descript.ion");
    ASSERT_TRUE(ion.open(QIODevice::WriteOnly));
    // One note to a line: the file name, a blank, then the text, ended by CR LF.
    ion.write("a.txt from the other machine\r\nb.txt their text\r\n");
    ion.close();
    DatabasePath = m_store;
    CreateStore();
    // b.txt now has a text on each side and must come out as a conflict, while a.txt is known only
    // to the drive and can simply be added.
    insertRow(m_store, {stick + "/b.txt", "our text", "2024-01-02 00:00:00"});
    FixedMounts mounts(mountLine(40, stick, "vfat", "/dev/uuid-1111-AAAA"));

    ScriptedPrompter prompter;
    prompter.answer(Prompter::Yes);
    prompter.answer(Prompter::Ok);
    ASSERT_TRUE(Main({"blurbwise"}).runEventLoop);
    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_EQ(prompter.calls()[0].title, "Import from This Drive");
    EXPECT_TRUE(prompter.calls()[0].text.contains(stick + " holds 2 note(s)"))
        << prompter.calls()[0].text.toStdString();
    const QString summary = prompter.calls()[1].text;
    EXPECT_TRUE(summary.contains("Added as descriptions: 1")) << summary.toStdString();
    EXPECT_TRUE(summary.contains(stick + "/b.txt: descript.ion \"their text\", description \"our text\""))
        << summary.toStdString();
    // The date of a.txt is set by the import, so the expected row borrows it from the store itself
    // and only key and text are really compared. The row of b.txt must be unchanged, date
    // included.
    EXPECT_EQ(readRows(m_store),
        (std::vector<Row>{{stick + "/a.txt", "from the other machine", readRows(m_store)[0].date},
            {stick + "/b.txt", "our text", "2024-01-02 00:00:00"}}));

    // The next start has nothing new to say of that drive.
    closeEverything();
    ScriptedPrompter again;
    ASSERT_TRUE(Main({"blurbwise"}).runEventLoop);
    // GoogleTest evaluates the streamed text only when the check fails. There is then at least one
    // call, so the index is valid.
    EXPECT_TRUE(again.calls().empty()) << again.calls()[0].text.toStdString();
}

TEST_F(MainRun, SearchShowsTheBrowserListingTheWords)
{
    {
        DatabasePath = m_store;
        CreateStore();
        insertRow(m_store, {"/docs/report.pdf", "quarterly figures", "2024-01-02 00:00:00"});
        insertRow(m_store, {"/docs/other.pdf", "nothing of the kind", "2024-01-02 00:00:00"});
    }
    // Only the one blank that separates the switch from the words is dropped. Of the two blanks
    // here the second belongs to the words.
    EXPECT_EQ(searchWordsOf("//SEARCH  two blanks"), " two blanks");
    ScriptedPrompter prompter;
    // The words are typed in other letter case than the stored text and must still find it, while
    // the box shows them as typed.
    ASSERT_TRUE(Main({"blurbwise", "//SEARCH", "QUARTERLY", "figures"}).runEventLoop);
    frmFind* browser = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<frmFind*>(w))
            browser = found;
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->txtWords->text(), "QUARTERLY figures");
    ASSERT_EQ(browser->lstFound->count(), 1);
    // Rows of this list are counted from 1.
    EXPECT_EQ(browser->lstFound->text(1), "/docs/report.pdf");
    EXPECT_TRUE(prompter.calls().empty());
}

TEST_F(MainRun, DamagedStoreShowsTheErrorAndEnds)
{
    {
        // The inner block destroys the QFile, which flushes and closes it, before the bytes are
        // read back and the program opens the store.
        QFile f(m_store);
        f.open(QIODevice::WriteOnly);
        f.write("this is not a database, but the user's file must survive");
    }
    const QByteArray before = fileBytes(m_store);
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    const MainOutcome outcome = Main({"blurbwise", "/some/file"});
    EXPECT_FALSE(outcome.runEventLoop);
    EXPECT_EQ(outcome.exitCode, 1);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Error!");
    EXPECT_TRUE(prompter.calls()[0].text.contains(m_store));
    // The failed start must neither repair, replace nor truncate the file: its bytes are compared
    // with those from before.
    EXPECT_EQ(fileBytes(m_store), before);
}

TEST_F(MainRun, StoreFolderThatCannotBeUsedIsReported)
{
    // A file where the store's folder should be.
    const QString blocked = m_dir.path() + "/blocked";
    // No folder can be created beneath a regular file, so "blocked/sub" fails whatever rights the
    // test runs with.
    QFile(blocked).open(QIODevice::WriteOnly);
    qputenv("BLURBWISE_HOME", QFile::encodeName(blocked + "/sub"));
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    const MainOutcome outcome = Main({"blurbwise", "/some/file"});
    EXPECT_EQ(outcome.exitCode, 1);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Error!");
}

// "blurbwise foo.txt" stored the bare key foo.txt (a name-wide description by accident), and
// "dir/" got an empty title and a key apart from "dir".
TEST_F(MainRun, DescribeKeysTheArgumentByItsCleanAbsolutePath)
{
    QDir().mkpath(m_dir.path() + "/work/dir");
    const QString before = QDir::currentPath();
    // Relative arguments are resolved against the current folder, which the whole process shares;
    // it is put back after the loop.
    ASSERT_TRUE(QDir::setCurrent(m_dir.path() + "/work"));
    struct Case {
        const char* argument;
        // Only "dir" exists. "./dir//" must lose both the leading dot and the trailing slashes to
        // give the title "dir" and the key work/dir, and "dir/../bar.txt" must fold to
        // work/bar.txt.
        const char* title;
    } cases[] = {
        {"foo.txt", "foo.txt"},
        {"./dir//", "dir"},
        {"dir/../bar.txt", "bar.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        ScriptedPrompter prompter;
        prompter.type("notes").answer(Prompter::No);
        EXPECT_EQ(Main({"blurbwise", c.argument}).exitCode, 0);
        ASSERT_EQ(prompter.calls().size(), 2u);
        EXPECT_EQ(prompter.calls()[0].title, QString("Create Description for ") + c.title);
    }
    QDir::setCurrent(before);
    QStringList keys;
    for (const Row& row : readRows(m_store))
        keys << row.key;
    keys.sort();
    EXPECT_EQ(keys,
        (QStringList{m_dir.path() + "/work/bar.txt", m_dir.path() + "/work/dir", m_dir.path() + "/work/foo.txt"}));
}

// The command line was decoded with replacement characters, so bad\xff.jpg and bad\xfe.jpg shared
// one description. Such a name is refused before anything is typed, and no store is made for it.
TEST_F(MainRun, DescribeRefusesANameThatIsNotUtf8BeforeAsking)
{
    QByteArray program = "blurbwise";
    QByteArray path = QFile::encodeName(m_dir.path()) + "/bad\xff.jpg";
    // The raw argc and argv form is needed here, since a QString list would hold names already
    // decoded and the bad byte would be gone. The array is built like the one main receives:
    // writable strings and a null at the end.
    char* argv[] = {program.data(), path.data(), nullptr};
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    const MainOutcome outcome = Main(2, argv);
    EXPECT_EQ(outcome.exitCode, 1);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Error!");
    // The doubled backslash means the box spells the byte out as the four characters \xff, so the
    // user can tell which name was refused.
    EXPECT_TRUE(prompter.calls()[0].text.contains(m_dir.path() + "/bad\\xff.jpg"))
        << prompter.calls()[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(m_store));
}

// A BLURBWISE_HOME holding such a byte put the store into another folder.
TEST_F(MainRun, StoreFolderThatIsNotUtf8IsRefused)
{
    const QByteArray home = QFile::encodeName(m_dir.path()) + "/home\xff";
    qputenv("BLURBWISE_HOME", home);
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    EXPECT_EQ(Main({"blurbwise", "/some/file"}).exitCode, 1);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_TRUE(prompter.calls()[0].text.contains("BLURBWISE_HOME")) << prompter.calls()[0].text.toStdString();
    // The temporary folder must still be empty, which shows that no folder was made under a
    // substitute spelling of the name either.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// The store's work holds the event loop, so a splash that is not painted when its load returns
// stays blank through all of it: under a window manager it was mapped but black for up to the
// five-second busy timeout.
TEST(Splash, IsPaintedWhenItsLoadReturns)
{
    frmSplash splash;
    // No events are processed between this call and the checks, so the painting has to happen
    // inside Form_Load itself.
    splash.Form_Load();
    EXPECT_TRUE(splash.isVisible());
    EXPECT_TRUE(splash.wasPainted());
}
