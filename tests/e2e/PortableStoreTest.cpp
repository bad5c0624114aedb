// A portable store on a stick, the first place the README names: FAT and exFAT make no hard
// links, and a new store there ended with "Operation not permitted" because it was published
// with one. Each file system is mounted for real, from an image of its own, with the kernel's
// driver where there is one and else through FUSE; where neither can be mounted here (no root, no
// tools, no FUSE), the test says why it is skipped.
#include "Blurb.h"
#include "Harness.h"
#include "MountedImage.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace bw::test;

namespace {

void storeOnTheStickWorks(const MountedImage& stick)
{
    const BlurbSetup setup{stick.path(), stick.path(), {}};
    const QByteArray notes = QFile::encodeName(stick.path() + "/notes.txt");
    BlurbRun set = runBlurb(setup, {"set", notes, "on the stick"});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    EXPECT_EQ(runBlurb(setup, {"get", notes}).out, "on the stick\n");
    // Nothing but the store and its machine id is left there: no temporary, no placeholder.
    EXPECT_EQ(QDir(stick.path()).entryList(QDir::Files), (QStringList{"Blurbase.machine-id", "Blurbase.mdb"}));
    set = runBlurb(setup, {"set", QFile::encodeName(stick.path() + "/other.txt"), "second"});
    EXPECT_EQ(set.exitCode, 0) << set.err.toStdString();
    EXPECT_EQ(readRows(stick.path() + "/Blurbase.mdb").size(), 2u);
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The stick with its store is described at one mount point and plugged in again at another (on
// this machine or another one): the stick's own files are found there, their keys follow in one
// re-key, and files off the stick keep theirs. Write-protected at a third place, the store is
// read as it is and its notes are found all the same. Back at the first place, what was written
// at the second is found there. The mount points lie in `places`, which outlives the stick's mounts.
void sticksFilesAreFoundWhereverItIsMounted(const QTemporaryDir& places, MountedImage& stick)
{
    const QString a = stick.path();
    const QString off = places.filePath("off.txt");
    QFile(off).open(QIODevice::WriteOnly);
    QDir().mkpath(a + "/photos");
    QFile(a + "/notes.txt").open(QIODevice::WriteOnly);
    QFile(a + "/photos/one.jpg").open(QIODevice::WriteOnly);
    const BlurbSetup atA{a, a, {}};
    for (const auto& [path, text] :
        {std::pair{a + "/notes.txt", "on the stick"}, {a + "/photos/one.jpg", "a photo"}, {off, "off the stick"}}) {
        const BlurbRun set = runBlurb(atA, {"set", QFile::encodeName(path), text});
        ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    }

    const QString b = places.filePath("B");
    ASSERT_TRUE(stick.remountAt(b)) << stick.whyNot().toStdString();
    const BlurbSetup atB{b, b, {}};
    const BlurbRun get = runBlurb(atB, {"get", QFile::encodeName(b + "/photos/one.jpg")});
    EXPECT_EQ(get.out, "a photo\n");
    EXPECT_TRUE(get.err.contains("2 description(s) followed their drive from " + QFile::encodeName(a)))
        << get.err.toStdString();
    EXPECT_EQ(queryLines(b + "/Blurbase.mdb", "SELECT \"File Name\" FROM Descriptions ORDER BY 1").toStdString(),
        (b + "/notes.txt\n" + b + "/photos/one.jpg\n" + off).toStdString());
    EXPECT_EQ(runBlurb(atB, {"get", QFile::encodeName(off)}).out, "off the stick\n");
    // Said once: the next run has nothing to follow.
    EXPECT_EQ(runBlurb(atB, {"get", QFile::encodeName(b + "/notes.txt")}).err, "");
    QFile(b + "/new.txt").open(QIODevice::WriteOnly);
    ASSERT_EQ(runBlurb(atB, {"set", QFile::encodeName(b + "/new.txt"), "written at B"}).exitCode, 0);

    const QString c = places.filePath("C");
    ASSERT_TRUE(stick.remountAt(c, true)) << stick.whyNot().toStdString();
    const BlurbSetup atC{c, c, {}};
    const QByteArray before = bytesOf(c + "/Blurbase.mdb");
    ASSERT_FALSE(before.isEmpty());
    const BlurbRun readOnly = runBlurb(atC, {"get", QFile::encodeName(c + "/notes.txt")});
    EXPECT_EQ(readOnly.exitCode, 0) << readOnly.err.toStdString();
    EXPECT_EQ(readOnly.out, "on the stick\n");
    EXPECT_EQ(runBlurb(atC, {"get", QFile::encodeName(off)}).out, "off the stick\n");
    EXPECT_EQ(bytesOf(c + "/Blurbase.mdb"), before);
    const BlurbRun refused = runBlurb(atC, {"set", QFile::encodeName(c + "/notes.txt"), "changed"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_EQ(bytesOf(c + "/Blurbase.mdb"), before);

    ASSERT_TRUE(stick.remountAt(a)) << stick.whyNot().toStdString();
    EXPECT_EQ(runBlurb(atA, {"get", QFile::encodeName(a + "/new.txt")}).out, "written at B\n");
    EXPECT_EQ(runBlurb(atA, {"get", QFile::encodeName(a + "/notes.txt")}).out, "on the stick\n");
    EXPECT_EQ(runBlurb(atA, {"get", QFile::encodeName(off)}).out, "off the stick\n");
}

} // namespace

TEST(PortableStore, TheSticksFilesAreFoundWhereverAFatStickIsMounted)
{
    if (!inOwnMountNamespace()) {
        runInOwnMountNamespace();
        return;
    }
    const QTemporaryDir places;
    MountedImage stick({"mkfs.vfat", "vfat", "fusefat", false});
    if (!stick.whyNot().isEmpty())
        GTEST_SKIP() << stick.whyNot().toStdString();
    sticksFilesAreFoundWhereverItIsMounted(places, stick);
}

TEST(PortableStore, TheSticksFilesAreFoundWhereverAnExfatStickIsMounted)
{
    if (!inOwnMountNamespace()) {
        runInOwnMountNamespace();
        return;
    }
    const QTemporaryDir places;
    MountedImage stick({"mkfs.exfat", "exfat", "mount.exfat-fuse", true});
    if (!stick.whyNot().isEmpty())
        GTEST_SKIP() << stick.whyNot().toStdString();
    sticksFilesAreFoundWhereverItIsMounted(places, stick);
}

TEST(PortableStore, ANewStoreCanBeMadeOnFat)
{
    if (!inOwnMountNamespace()) {
        runInOwnMountNamespace();
        return;
    }
    const MountedImage stick({"mkfs.vfat", "vfat", "fusefat", false});
    if (!stick.whyNot().isEmpty())
        GTEST_SKIP() << stick.whyNot().toStdString();
    storeOnTheStickWorks(stick);
}

TEST(PortableStore, ANewStoreCanBeMadeOnExfat)
{
    if (!inOwnMountNamespace()) {
        runInOwnMountNamespace();
        return;
    }
    const MountedImage stick({"mkfs.exfat", "exfat", "mount.exfat-fuse", true});
    if (!stick.whyNot().isEmpty())
        GTEST_SKIP() << stick.whyNot().toStdString();
    storeOnTheStickWorks(stick);
}
