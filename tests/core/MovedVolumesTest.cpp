// A drive or share mounted at another place than where its descriptions were written: the store
// follows it at open, one re-key per volume. The mount table is faked through its seam; the
// folders that stand in for the mount points are real.
#include "platform/MountSource.h"
#include "platform/MountTable.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/Identities.h"
#include "store/Revisions.h"
#include "store/Store.h"
#include "support/FixedMounts.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace bw;
using namespace bw::test;

namespace {

void describeOn(const QByteArray& volume, const QString& mountPoint, const QString& key, const QString& text)
{
    {
        Transaction t(*dbDescriptions);
        addDescription(*dbDescriptions, key, text, QStringLiteral("2027-01-03 10:00:00"));
        t.commit();
    }
    // As the drive gave it when it was there; the write's own look finds nothing here.
    Transaction t(*dbDescriptions);
    FileIdentity id;
    id.volume = volume;
    id.device = 0x801;
    id.mountPoint = QFile::encodeName(mountPoint);
    id.inode = 12;
    recordIdentity(*dbDescriptions, key, id);
    t.commit();
}

QStringList keys(const std::vector<Row>& rows)
{
    QStringList out;
    for (const Row& r : rows)
        out << r.key;
    return out;
}

} // namespace

class MovedVolumes : public StoreFixture { };

TEST_F(MovedVolumes, DescriptionsFollowTheirVolumeToItsNewMountPoint)
{
    const QString a = folder() + "/media/A";
    const QString b = folder() + "/media/B";
    const QString other = folder() + "/media/other";
    struct Case {
        const char* name;
        QByteArray volume; // what the descriptions were written on, at A
        QByteArray mounts; // the mount table at the next open
        QString stickKeysAt; // where the volume's keys are after it
    };
    const std::vector<Case> cases = {
        {"a drive by its UUID", "1111-AAAA", mountLine(40, b, "vfat", "/dev/uuid-1111-AAAA"), b},
        {"a share by its server and share", "share://files/docs", mountLine(41, b, "cifs", "//files/docs"), b},
        {"a drive without a UUID by its label and size", "label:STICK:1000",
            mountLine(40, b, "ext4", "/dev/label-STICK-size-1000"), b},
        {"another drive of the same label and another size", "label:STICK:1000",
            mountLine(40, b, "ext4", "/dev/label-STICK-size-2000"), a},
        {"not mounted anywhere", "1111-AAAA", QByteArray(), a},
        {"mounted at both places", "1111-AAAA",
            mountLine(40, a, "vfat", "/dev/uuid-1111-AAAA") + mountLine(41, b, "vfat", "/dev/uuid-1111-AAAA"), a},
        {"another drive mounted at the old place", "1111-AAAA",
            mountLine(40, a, "vfat", "/dev/uuid-2222-BBBB") + mountLine(41, b, "vfat", "/dev/uuid-1111-AAAA"), a},
        {"only a folder of it mounted (a bind mount)", "1111-AAAA",
            mountLine(40, b, "vfat", "/dev/uuid-1111-AAAA", "/photos"), a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseStore();
        QFile::remove(DatabasePath);
        QFile::remove(knownVolumesPathOf(DatabasePath));
        CreateStore();
        OpenStore();
        describeOn(c.volume, a, a + "/notes.txt", "the stick's notes");
        describeOn(c.volume, a, a + "/photos/one.jpg", "a photo");
        describeOn("9999-OTHER", other, other + "/x.txt", "another drive");
        CloseStore();

        const FixedMounts mounts(c.mounts);
        OpenStore();
        const std::vector<Row> stored = rows();
        EXPECT_EQ(keys(stored),
            (QStringList{c.stickKeysAt + "/notes.txt", c.stickKeysAt + "/photos/one.jpg", other + "/x.txt"}));
        EXPECT_EQ(stored[0].description, "the stick's notes");
        const std::optional<FileIdentity> id = storedIdentity(*dbDescriptions, c.stickKeysAt + "/notes.txt");
        ASSERT_TRUE(id);
        EXPECT_EQ(id->mountPoint, QFile::encodeName(c.stickKeysAt));
        const bool moved = c.stickKeysAt == b;
        ASSERT_EQ(storeMovedVolumes().size(), moved ? 1u : 0u);
        if (moved) {
            EXPECT_EQ(storeMovedVolumes()[0].rekeyed, 2);
            // The history of each says where it went: one revision more.
            EXPECT_EQ(historyOf(*dbDescriptions, b + "/notes.txt").size(), 2u);
        }
        // Seen once, the volume costs the store no question at the next open.
        CloseStore();
        OpenStore();
        EXPECT_TRUE(storeMovedVolumes().empty());
        EXPECT_EQ(keys(rows()).front(), c.stickKeysAt + "/notes.txt");
    }
}

TEST_F(MovedVolumes, AKeyTakenAtTheNewPlaceKeepsThemAllWhereTheyWereAndSaysWhy)
{
    const QString a = folder() + "/media/A";
    const QString b = folder() + "/media/B";
    describeOn("1111-AAAA", a, a + "/notes.txt", "at A");
    describeOn("1111-AAAA", a, a + "/more.txt", "more at A");
    describeOn("1111-AAAA", b, b + "/notes.txt", "written at B meanwhile");
    CloseStore();
    const FixedMounts mounts(mountLine(40, b, "vfat", "/dev/uuid-1111-AAAA"));
    OpenStore();
    ASSERT_EQ(storeMovedVolumes().size(), 1u);
    EXPECT_EQ(storeMovedVolumes()[0].rekeyed, 0);
    EXPECT_TRUE(storeMovedVolumes()[0].problem.contains(b + "/notes.txt"))
        << storeMovedVolumes()[0].problem.toStdString();
    EXPECT_EQ(keys(rows()), (QStringList{a + "/more.txt", a + "/notes.txt", b + "/notes.txt"}));
    // Not settled: the next open says so again.
    CloseStore();
    OpenStore();
    EXPECT_EQ(storeMovedVolumes().size(), 1u);
}

TEST_F(MovedVolumes, AStoreOnTheStickFindsTheSticksOwnFilesAtItsNextMountPoint)
{
    // The stick, with its store and the file that says where it was last seen, at A; then the same
    // stick at B (on this machine or another one).
    const QString a = folder() + "/media/A";
    const QString b = folder() + "/media/B";
    ASSERT_TRUE(QDir().mkpath(a));
    CloseStore();
    DatabasePath = composeDatabasePath(a);
    CreateStore();
    {
        const FixedMounts mounts(mountLine(40, a, "vfat", "/dev/uuid-1111-AAAA"));
        OpenStore();
        describeOn("1111-AAAA", a, a + "/notes.txt", "on the stick");
        CloseStore();
        OpenStore();
        CloseStore();
    }
    EXPECT_TRUE(QFileInfo::exists(knownVolumesPathOf(DatabasePath)));
    ASSERT_TRUE(QDir().rename(a, b));
    DatabasePath = composeDatabasePath(b);
    const FixedMounts mounts(mountLine(41, b, "vfat", "/dev/uuid-1111-AAAA"));
    OpenStore();
    EXPECT_EQ(keys(readRows(DatabasePath)), QStringList{b + "/notes.txt"});
    ASSERT_EQ(storeMovedVolumes().size(), 1u);
    EXPECT_EQ(storeMovedVolumes()[0].from, QFile::encodeName(a));
}
