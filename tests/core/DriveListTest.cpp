#include "search/DriveList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace bw;

namespace {

const char* const Table = "proc /proc proc rw,relatime 0 0\n"
                          "sysfs /sys sysfs rw 0 0\n"
                          "/dev/sda2 / ext4 rw,relatime 0 0\n"
                          "tmpfs /run tmpfs rw 0 0\n"
                          "/dev/sda3 /home ext4 rw 0 0\n"
                          "overlay /var/lib/docker/x overlay rw 0 0\n"
                          "/dev/loop0 /snap/core/1 squashfs ro 0 0\n"
                          "server:/export /mnt/nfs nfs4 rw 0 0\n"
                          "/dev/sdb1 /media/ann/USB\\040STICK vfat rw 0 0\n"
                          "//nas/share /mnt/with\\134slash cifs rw 0 0\n"
                          "/dev/sda2 /etc/hosts ext4 rw 0 0\n"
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
    const DriveList list = driveListFromMountTable(Table, "/home/ann", blockName);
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
        EXPECT_EQ(driveListFromMountTable(Table, c.home, blockName).homeIndex, c.index);
    }

    const char* mountedOver = "/dev/sda2 / ext4 rw 0 0\n/dev/sda3 /data ext4 rw 0 0\n/dev/sda4 /data ext4 rw 0 0\n";
    const DriveList over = driveListFromMountTable(mountedOver, "/root", blockName);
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
            "overlay / overlay rw 0 0\nproc /proc proc rw 0 0\ntmpfs /home tmpfs rw 0 0\n"
            "/dev/sda2 /etc/hosts ext4 rw 0 0\n",
            "/home/ann", "", {"/ [overlay]", "/home [tmpfs]"}, 1},
        {"ZFS", "rpool/ROOT/debian / zfs rw 0 0\nrpool/home /home zfs rw 0 0\nrpool/var /var zfs rw 0 0\n", "/home/ann",
            "", {"/ [rpool/ROOT/debian]", "/home [rpool/home]"}, 1},
        {"a network root keeps its plain entry", "server:/root / nfs4 rw 0 0\n", "/root", "", {"/"}, 0},
        {"a home in the root's file system", "overlay / overlay rw 0 0\n", "/root", "", {"/ [overlay]"}, 0},
        {"no table at all, as in a chroot", "", "/home/ann", "/home", {"/ [local]", "/home [local]"}, 1},
        {"a home mounted where the table says nothing", "/dev/sda2 / ext4 rw 0 0\n", "/srv/ann/me", "/srv/ann",
            {"/ [sda2]", "/srv/ann [local]"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DriveList list = driveListFromMountTable(c.table, c.home, blockName, c.homeMountPoint);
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
