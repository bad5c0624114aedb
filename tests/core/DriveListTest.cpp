#include "search/DriveList.h"
#include "platform/MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace bw;

namespace {

MountTable mounts(const char* mountInfo)
{
    return MountTable::fromMountInfo(mountInfo, {});
}

const char* const Table = "21 1 8:21 / /proc rw,relatime - proc proc rw,relatime\n"
                          "22 1 8:22 / /sys rw - sysfs sysfs rw\n"
                          "23 1 8:23 / / rw,relatime - ext4 /dev/sda2 rw,relatime\n"
                          "24 1 8:24 / /run rw - tmpfs tmpfs rw\n"
                          "25 1 8:25 / /home rw - ext4 /dev/sda3 rw\n"
                          "26 1 8:26 / /var/lib/docker/x rw - overlay overlay rw\n"
                          "27 1 8:27 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
                          "28 1 8:28 / /mnt/nfs rw - nfs4 server:/export rw\n"
                          "29 1 8:29 / /media/ann/USB\\040STICK rw - vfat /dev/sdb1 rw\n"
                          "30 1 8:30 / /mnt/with\\134slash rw - cifs //nas/share rw\n"
                          "31 1 8:31 / /etc/hosts rw - ext4 /dev/sda2 rw\n"
                          "\n"
                          "garbage\n";

// What the block-device test answers for the table above: sda2 and sda3 unlabelled, the stick
// labelled, a loop device that is no disk, and a file mounted from a disk.
QString blockName(const QByteArray& device, const QByteArray& mountPoint)
{
    if (mountPoint == "/etc/hosts")
        return QString();
    if (device == "/dev/sdb1")
        return "USB STICK";
    if (device.startsWith("/dev/sd"))
        return QString::fromUtf8(device.mid(5));
    return QString();
}

} // namespace

TEST(DriveList, FromTheMountTable)
{
    const DriveList list = driveListFromMountTable(mounts(Table), "/home/ann", blockName);
    struct Expected {
        const char* text;
        QByteArray root;
        bool hardDrive;
    } expected[] = {
        {"/ [sda2]", "/", true},
        {"/home [sda3]", "/home", true},
        {"/mnt/nfs", "/mnt/nfs", false},
        {"/media/ann/USB STICK [USB STICK]", "/media/ann/USB STICK", true},
        {"/mnt/with\\slash", "/mnt/with\\slash", false},
    };
    ASSERT_EQ(list.entries.size(), std::size(expected));
    for (size_t i = 0; i < list.entries.size(); ++i) {
        EXPECT_EQ(list.entries[i].text, expected[i].text);
        EXPECT_EQ(list.entries[i].root, expected[i].root);
        EXPECT_EQ(list.entries[i].hardDrive, expected[i].hardDrive) << expected[i].text;
    }
    EXPECT_EQ(list.homeIndex, 1);
}

// The mount points alone, read without the table, are the table's, escapes and all.
TEST(DriveList, MountPointsAloneAreTheTables)
{
    const MountTable table = mounts(Table);
    std::vector<QByteArray> points;
    for (const MountTable::Mount& m : table.mounts())
        points.push_back(m.mountPoint);
    EXPECT_EQ(points.size(), 11u);
    EXPECT_EQ(MountTable::mountPointsOf(Table), points);
}

TEST(DriveList, TheHomeEntry)
{
    struct Case {
        const char* home;
        int index;
    } cases[] = {
        {"/home/ann", 1},
        {"/home", 1},
        {"/homes/ann", 0}, // "/home" does not hold "/homes"
        {"/media/ann/USB STICK/me", 3},
        {"/root", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home);
        EXPECT_EQ(driveListFromMountTable(mounts(Table), c.home, blockName).homeIndex, c.index);
    }

    const char* mountedOver = "32 1 8:32 / / rw - ext4 /dev/sda2 rw\n33 1 8:33 / /data rw - ext4 /dev/sda3 rw\n34 1 "
                              "8:34 / /data rw - ext4 /dev/sda4 rw\n";
    const DriveList over = driveListFromMountTable(mounts(mountedOver), "/root", blockName);
    ASSERT_EQ(over.entries.size(), 2u);
    EXPECT_EQ(over.entries[1].text, "/data [sda4]") << "a mount point shows what was mounted on it last";
}

// Where the root and the home folder are on no block device (containers and chroots, ZFS, overlay
// roots), the list was empty and the finder had nothing to search. Both are always there.
TEST(DriveList, TheRootAndTheHomeFileSystemAreAlwaysThere)
{
    struct Case {
        const char* name;
        const char* table;
        const char* home;
        QByteArray homeMountPoint;
        std::vector<const char*> texts;
        int homeIndex;
    } cases[] = {
        {"a container's overlay root and tmpfs home",
            "35 1 8:35 / / rw - overlay overlay rw\n36 1 8:36 / /proc rw - proc proc rw\n37 1 8:37 / /home rw - tmpfs "
            "tmpfs rw\n"
            "38 1 8:38 / /etc/hosts rw - ext4 /dev/sda2 rw\n",
            "/home/ann", "", {"/ [overlay]", "/home [tmpfs]"}, 1},
        {"ZFS",
            "39 1 8:39 / / rw - zfs rpool/ROOT/debian rw\n40 1 8:40 / /home rw - zfs rpool/home rw\n41 1 8:41 / /var "
            "rw - zfs rpool/var rw\n",
            "/home/ann", "", {"/ [rpool/ROOT/debian]", "/home [rpool/home]"}, 1},
        {"a network root keeps its plain entry", "42 1 8:42 / / rw - nfs4 server:/root rw\n", "/root", "", {"/"}, 0},
        {"a home in the root's file system", "43 1 8:43 / / rw - overlay overlay rw\n", "/root", "", {"/ [overlay]"},
            0},
        {"no table at all, as in a chroot", "", "/home/ann", "/home", {"/ [local]", "/home [local]"}, 1},
        {"a home mounted where the table says nothing", "44 1 8:44 / / rw - ext4 /dev/sda2 rw\n", "/srv/ann/me",
            "/srv/ann", {"/ [sda2]", "/srv/ann [local]"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DriveList list = driveListFromMountTable(mounts(c.table), c.home, blockName, c.homeMountPoint);
        std::vector<QString> texts;
        for (const DriveEntry& e : list.entries) {
            texts.push_back(e.text);
            EXPECT_EQ(e.hardDrive, e.text.endsWith(']')) << e.text.toStdString();
        }
        EXPECT_EQ(texts, std::vector<QString>(c.texts.begin(), c.texts.end()));
        EXPECT_EQ(list.homeIndex, c.homeIndex);
    }
}

TEST(DriveList, MountPointOfAPathNeedsNoMountTable)
{
    EXPECT_EQ(mountPointOf("/"), "/");
    // /proc is a file system of its own wherever it is mounted.
    if (QFileInfo::exists("/proc/self")) {
        EXPECT_EQ(mountPointOf("/proc/self"), "/proc");
    }
    EXPECT_EQ(mountPointOf("/no/such/path"), QByteArray());
}

// Whatever this machine mounts, the real list holds the root's and the home folder's file systems.
TEST(DriveList, TheRealListHoldsTheRootAndTheHomeFolder)
{
    const DriveList list = DriveSource::current().driveList();
    ASSERT_GE(list.homeIndex, 0);
    const QByteArray home = QFile::encodeName(QDir(QDir::homePath()).canonicalPath());
    EXPECT_EQ(list.entries[size_t(list.homeIndex)].root, mountPointOf(home));
    EXPECT_TRUE(
        std::any_of(list.entries.begin(), list.entries.end(), [](const DriveEntry& e) { return e.root == "/"; }));
    for (const DriveEntry& e : list.entries) {
        EXPECT_FALSE(e.root.startsWith("/proc")) << e.text.toStdString();
        EXPECT_FALSE(e.root.startsWith("/sys")) << e.text.toStdString();
        EXPECT_EQ(e.hardDrive, e.text.endsWith(']')) << e.text.toStdString();
    }
}
