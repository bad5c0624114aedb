// A FAT stick that comes from another machine with notes in its descript.ion files: the first
// home hears of them, imports them with the conflict named, and has them all. The stick is a real
// FAT image, mounted by the kernel or through FUSE; where neither can be done, the test says why.
#include "Blurb.h"
#include "Harness.h"
#include "MountedImage.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

using namespace bw::test;

namespace {

std::map<QString, QString> texts(const QString& store)
{
    std::map<QString, QString> out;
    for (const Row& r : readRows(store))
        out[r.key] = r.description.toString();
    return out;
}

} // namespace

TEST(DriveImport, NotesWrittenOnAStickByAnotherHomeAreTakenInWithTheirConflictNamed)
{
    if (!inOwnMountNamespace()) {
        runInOwnMountNamespace();
        return;
    }
    const MountedImage stick({"mkfs.vfat", "vfat", "fusefat", false});
    if (!stick.whyNot().isEmpty())
        GTEST_SKIP() << stick.whyNot().toStdString();
    const QString s = stick.path();
    QDir().mkpath(s + "/sub");
    for (const char* name : {"/a.txt", "/b.txt", "/sub/c.txt"})
        ASSERT_TRUE(QFile(s + name).open(QIODevice::WriteOnly)) << name;
    QTemporaryDir homes;
    const QString first = homes.filePath("first");
    const QString second = homes.filePath("second");
    QDir().mkpath(first);
    QDir().mkpath(second);
    const BlurbSetup one{first, first, {}};
    const BlurbSetup two{second, second, {}};

    // The other machine describes the stick's files, and its notes travel in descript.ion files.
    for (const auto& [name, text] : std::vector<std::pair<const char*, const char*>>{
             {"/a.txt", "from the second home"}, {"/b.txt", "the second's b"}, {"/sub/c.txt", "the second's c"}}) {
        const BlurbRun set = runBlurb(two, {"set", QFile::encodeName(s + name), text});
        ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    }
    const BlurbRun exported = runBlurb(two, {"export", "--format", "descript.ion", QFile::encodeName(s)});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    ASSERT_TRUE(QFile::exists(s + "/sub/descript.ion"));

    // This machine has its own note for b.txt, and none of the others.
    ASSERT_EQ(runBlurb(one, {"set", QFile::encodeName(first + "/here.txt"), "made here"}).exitCode, 0);
    const QString store = first + "/Blurbase.mdb";
    insertRow(store, {s + "/b.txt", "the first's b", "2027-01-02 00:00:00"});

    const BlurbRun missing = runBlurb(one, {"missing", "-a"});
    EXPECT_TRUE(missing.err.contains("The drive at " + QFile::encodeName(s) + " holds 3 note(s)"))
        << missing.err.toStdString();
    EXPECT_TRUE(missing.err.contains("blurb import --format descript.ion --recursive '" + QFile::encodeName(s) + "'"))
        << missing.err.toStdString();

    const BlurbRun imported
        = runBlurb(one, {"import", "--format", "descript.ion", "--recursive", QFile::encodeName(s)});
    EXPECT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_TRUE(imported.out.contains("added 2")) << imported.out.toStdString();
    EXPECT_TRUE(imported.out.contains(QFile::encodeName(s + "/b.txt"))) << imported.out.toStdString();
    EXPECT_TRUE(imported.out.contains("the first's b")) << imported.out.toStdString();
    EXPECT_TRUE(imported.out.contains("the second's b")) << imported.out.toStdString();
    EXPECT_TRUE(imported.err.contains("1 conflict(s) kept both texts")) << imported.err.toStdString();
    const std::map<QString, QString> expected{{first + "/here.txt", "made here"},
        {s + "/a.txt", "from the second home"}, {s + "/b.txt", "the first's b"}, {s + "/sub/c.txt", "the second's c"}};
    EXPECT_EQ(texts(store), expected);
    // The conflict waits for the user, and the drive is still named for it.
    EXPECT_TRUE(runBlurb(one, {"conflicts"}).out.contains("the second's b"));
    EXPECT_TRUE(runBlurb(one, {"missing"}).err.contains(QFile::encodeName(s) + " holds 1 note(s)"));

    // Decided for the drive's text, nothing is left to take in.
    const BlurbRun decided = runBlurb(
        one, {"import", "--format", "descript.ion", "--recursive", "--prefer", "copy", QFile::encodeName(s)});
    EXPECT_EQ(decided.exitCode, 0) << decided.err.toStdString();
    EXPECT_EQ(texts(store)[s + "/b.txt"], "the second's b");
    // Other FAT drives mounted meanwhile (another test's) may be named; this one is not.
    const BlurbRun after = runBlurb(one, {"missing"});
    EXPECT_FALSE(after.err.contains("The drive at " + QFile::encodeName(s) + " ")) << after.err.toStdString();

    // --recursive belongs to the imports that read folders.
    const BlurbRun csv = runBlurb(one, {"import", "--recursive", QFile::encodeName(s + "/a.txt")});
    EXPECT_EQ(csv.exitCode, 2) << csv.err.toStdString();
    EXPECT_TRUE(csv.err.contains("--recursive goes with --format descript.ion")) << csv.err.toStdString();
}
