// A portable store on a stick, the first place the README names: FAT and exFAT make no hard
// links, and a new store there ended with "Operation not permitted" because it was published
// with one. Each file system is mounted for real, from an image of its own, with the kernel's
// driver where there is one and else through FUSE; where neither can be mounted here (no root, no
// tools, no FUSE), the test says why it is skipped.
#include "Blurb.h"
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

} // namespace

TEST(PortableStore, ANewStoreCanBeMadeOnFat)
{
    const MountedImage stick({"mkfs.vfat", "vfat", "fusefat", false});
    if (!stick.whyNot().isEmpty())
        GTEST_SKIP() << stick.whyNot().toStdString();
    storeOnTheStickWorks(stick);
}

TEST(PortableStore, ANewStoreCanBeMadeOnExfat)
{
    const MountedImage stick({"mkfs.exfat", "exfat", "mount.exfat-fuse", true});
    if (!stick.whyNot().isEmpty())
        GTEST_SKIP() << stick.whyNot().toStdString();
    storeOnTheStickWorks(stick);
}
