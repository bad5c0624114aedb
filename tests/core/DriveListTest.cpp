#include "search/DriveList.h"

#include <gtest/gtest.h>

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
    for (const Case& c : cases)
        EXPECT_EQ(driveListFromMountTable(Table, c.home, blockName).homeIndex, c.index) << c.home;

    const char* mountedOver = "/dev/sda2 / ext4 rw 0 0\n/dev/sda3 /data ext4 rw 0 0\n/dev/sda4 /data ext4 rw 0 0\n";
    const DriveList over = driveListFromMountTable(mountedOver, "/root", blockName);
    ASSERT_EQ(over.entries.size(), 2u);
    EXPECT_EQ(over.entries[1].text, "/data [sda4]") << "a mount point shows what was mounted on it last";
    EXPECT_EQ(driveListFromMountTable("", "/root", blockName).homeIndex, -1);
}

TEST(DriveList, TheRealMountTableHoldsTheHomeFolder)
{
    const DriveList list = DriveSource::current().driveList();
    ASSERT_FALSE(list.entries.empty());
    ASSERT_GE(list.homeIndex, 0);
    for (const DriveEntry& e : list.entries) {
        EXPECT_FALSE(e.root.startsWith("/proc")) << e.text.toStdString();
        EXPECT_FALSE(e.root.startsWith("/sys")) << e.text.toStdString();
        EXPECT_EQ(e.hardDrive, e.text.endsWith(']')) << e.text.toStdString();
    }
}
