#include "describe/PathRoutines.h"
#include "support/ScriptedPrompter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bw;

TEST(PathRoutines, FileNameOfPath)
{
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"/home/ann/a.txt", "a.txt"},
        {"/", "/"},
        {"/home/ann/", ""},
        {"a.txt", "a.txt"},
        {"/a.txt", "a.txt"},
        {"/home/ann/Docs", "Docs"},
        {"/home/Ann/Ä b.TXT", "Ä b.TXT"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileNameOfPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
}

TEST(PathRoutines, FolderOfPath)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir().mkpath(root + "/home/ann");
    QFile(root + "/home/ann/a.txt").open(QIODevice::WriteOnly);
    QFile(root + "/a.txt").open(QIODevice::WriteOnly);
    QFile::link(root + "/home/ann", root + "/link-to-folder");

    struct Case {
        QString path;
        QString folder;
    } cases[] = {
        {root + "/home/ann/a.txt", root + "/home/ann"},
        {root + "/a.txt", root},
        {root + "/home/ann/", root + "/home/ann"},
        {root + "/home/ann", root + "/home/ann"},
        {"/", "/"},
        // A link is an entry of its own folder; it is never taken for the folder it points to.
        {root + "/link-to-folder", root},
    };
    test::ScriptedPrompter prompter;
    for (const Case& c : cases)
        EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path.toStdString();
    EXPECT_TRUE(prompter.calls().empty());
}

TEST(PathRoutines, FolderOfMissingPathReportsAndGivesEmptyText)
{
    QTemporaryDir dir;
    const QString missing = dir.path() + "/no/such/file.txt";
    test::ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    EXPECT_EQ(FolderOfPath(missing), QString());
    ASSERT_EQ(prompter.calls().size(), 1u);
    const auto& box = prompter.calls()[0];
    EXPECT_EQ(box.title, "Error!");
    EXPECT_EQ(box.flags, 0x30);
    EXPECT_TRUE(box.text.startsWith("Error Number: 2\rError Description: ")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(missing));
}
