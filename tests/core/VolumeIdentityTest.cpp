// What a file system is known by wherever it is mounted, and a path as a place on it: the rule
// that the identities of described files, the drives that take their notes along and the drive
// roots of a sync folder all follow.
#include "platform/VolumeIdentity.h"
#include "platform/MountTable.h"
#include "support/FixedMounts.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace bw;
using namespace bw::test;

TEST(VolumeIdentity, TheUuidElseTheShareElseTheLabelWithTheSize)
{
    struct Case {
        const char* name;
        QByteArray type;
        QByteArray source;
        VolumeFacts facts;
        QByteArray identity;
    };
    const std::vector<Case> cases = {
        {"a drive by its UUID", "vfat", "/dev/sdb1", {"1111-AAAA", "STICK", 1000}, "1111-AAAA"},
        {"a drive without a UUID by its label and size", "ext4", "/dev/sdb1", {"", "STICK", 1000}, "label:STICK:1000"},
        {"a label without a size is not enough", "ext4", "/dev/sdb1", {"", "STICK", 0}, ""},
        {"nothing known", "ext4", "/dev/sdb1", {}, ""},
        {"an SMB share by its server and share", "cifs", "//files/docs", {}, "share://files/docs"},
        {"an NFS export", "nfs4", "files:/export/docs", {}, "share:files:/export/docs"},
        {"a tmpfs is no share", "tmpfs", "tmpfs", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(volumeIdentity(c.type, c.source, c.facts), c.identity);
    }
}

TEST(VolumeIdentity, APathIsAPlaceOnItsVolumeWhereverThatIsMounted)
{
    FixedMounts mounts(mountLine(1, "/", "ext4", "/dev/uuid-ROOT") + mountLine(2, "/media/A", "vfat", "/dev/uuid-AAAA")
        + mountLine(3, "/media/AB", "vfat", "/dev/uuid-BBBB")
        + mountLine(4, "/srv/photos", "vfat", "/dev/uuid-AAAA", "/photos")
        + mountLine(5, "/mnt/plain", "ext4", "/dev/sdz9"));
    const MountTable& table = *mounts.table();
    struct Case {
        const char* name;
        QByteArray path;
        QByteArray volume; // empty: no place
        QByteArray inside;
        QByteArray backAt; // pathOnVolume of the place
    };
    const std::vector<Case> cases = {
        {"a file on the drive", "/media/A/notes.txt", "AAAA", "/notes.txt", "/media/A/notes.txt"},
        {"the drive's root", "/media/A", "AAAA", "", "/media/A"},
        {"a mount point that merely begins alike", "/media/AB/x", "BBBB", "/x", "/media/AB/x"},
        {"through a bind mount of a folder", "/srv/photos/one.jpg", "AAAA", "/photos/one.jpg",
            "/media/A/photos/one.jpg"},
        {"on the root file system", "/home/ann/x", "ROOT", "/home/ann/x", "/home/ann/x"},
        {"on a file system known by nothing", "/mnt/plain/x", "", "", ""},
        {"not a full path", "x/y", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<VolumePlace> place = volumePlaceOf(table, c.path);
        ASSERT_EQ(place.has_value(), !c.volume.isEmpty());
        if (!place)
            continue;
        EXPECT_EQ(place->volume, c.volume);
        EXPECT_EQ(place->inside, c.inside);
        EXPECT_EQ(pathOnVolume(table, place->volume, place->inside), c.backAt);
    }
    // Only its bind mount shows the drive: a place inside that folder is there, others are not.
    FixedMounts bindOnly(mountLine(4, "/srv/photos", "vfat", "/dev/uuid-AAAA", "/photos"));
    EXPECT_EQ(pathOnVolume(*bindOnly.table(), "AAAA", "/photos/one.jpg"), "/srv/photos/one.jpg");
    EXPECT_EQ(pathOnVolume(*bindOnly.table(), "AAAA", "/notes.txt"), "");
    EXPECT_EQ(pathOnVolume(*bindOnly.table(), "GONE", "/notes.txt"), "");
}
