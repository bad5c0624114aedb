// A drive or share mounted at another place than where its descriptions were written: the store
// follows it at open, one re-key per volume. The mount table is faked through its seam; the
// folders that stand in for the mount points are real.
#include "flows/Describe.h"
#include "lookup/DescriptionLookup.h"
#include "platform/MountSource.h"
#include "platform/MountTable.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/Identities.h"
#include "store/Revisions.h"
#include "store/StickRoot.h"
#include "store/Store.h"
#include "store/TableCursor.h"
#include "support/FixedMounts.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace bw;
using namespace bw::test;

namespace {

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
        describeOnVolume(c.volume, a, a + "/notes.txt", "the stick's notes");
        describeOnVolume(c.volume, a, a + "/photos/one.jpg", "a photo");
        describeOnVolume("9999-OTHER", other, other + "/x.txt", "another drive");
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
    describeOnVolume("1111-AAAA", a, a + "/notes.txt", "at A");
    describeOnVolume("1111-AAAA", a, a + "/more.txt", "more at A");
    describeOnVolume("1111-AAAA", b, b + "/notes.txt", "written at B meanwhile");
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
        describeOnVolume("1111-AAAA", a, a + "/notes.txt", "on the stick");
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

// A FAT stick through FUSE, or one whose system names no UUID or label, has no identity: the
// store on it knows it by lying on it, and the mount point its keys were written under.
TEST_F(MovedVolumes, AStoreOnAStickWithoutAnIdentityTakesTheSticksOwnKeysAlong)
{
    const QString a = folder() + "/media/A";
    const QString b = folder() + "/media/B";
    const QString off = folder() + "/home/off.txt";
    ASSERT_TRUE(QDir().mkpath(a));
    EXPECT_EQ(recordedStickRoot(*dbDescriptions), std::nullopt) << "a store on a fixed disk records none";
    CloseStore();
    DatabasePath = composeDatabasePath(a);
    {
        const FixedMounts mounts(mountLine(40, a, "vfat", "/dev/sdz1"));
        CreateStore();
        OpenStore();
        EXPECT_EQ(recordedStickRoot(*dbDescriptions), QFile::encodeName(a));
        describeOnVolume("", a, a + "/notes.txt", "on the stick");
        describeOnVolume("", "/", off, "off the stick");
        CloseStore();
    }
    ASSERT_TRUE(QDir().rename(a, b));
    DatabasePath = composeDatabasePath(b);
    const FixedMounts mounts(mountLine(41, b, "vfat", "/dev/sdz1"));
    // The service, before any writer has opened the store at B.
    DescriptionLookup lookup(DatabasePath);
    EXPECT_EQ(lookup.describe({b + "/notes.txt", off}), (QStringList{"on the stick", "off the stick"}));

    OpenStore();
    EXPECT_EQ(keys(rows()), (QStringList{off, b + "/notes.txt"}));
    ASSERT_EQ(storeMovedVolumes().size(), 1u);
    EXPECT_EQ(storeMovedVolumes()[0].rekeyed, 1);
    EXPECT_EQ(storeMovedVolumes()[0].from, QFile::encodeName(a));
    EXPECT_EQ(recordedStickRoot(*dbDescriptions), QFile::encodeName(b));
    const std::optional<FileIdentity> onStick = storedIdentity(*dbDescriptions, b + "/notes.txt");
    ASSERT_TRUE(onStick);
    EXPECT_EQ(onStick->mountPoint, QFile::encodeName(b));
    const std::optional<FileIdentity> offStick = storedIdentity(*dbDescriptions, off);
    ASSERT_TRUE(offStick);
    EXPECT_EQ(offStick->mountPoint, "/");
    CloseStore();
    OpenStore();
    EXPECT_TRUE(storeMovedVolumes().empty());
}

TEST_F(MovedVolumes, NotesThatHaveNotFollowedTheirDriveAreFoundWhereTheyStillAre)
{
    const QString a = folder() + "/media/A";
    const QString b = folder() + "/media/B";
    describeOnVolume("1111-AAAA", a, a + "/notes.txt", "at A");
    describeOnVolume("1111-AAAA", a, a + "/more.txt", "more at A");
    describeOnVolume("1111-AAAA", b, b + "/notes.txt", "written at B meanwhile");
    describeOnVolume("9999-OTHER", folder() + "/media/C", folder() + "/media/C/more.txt", "another drive");
    CloseStore();
    const FixedMounts mounts(mountLine(40, b, "vfat", "/dev/uuid-1111-AAAA"));

    // The service reads the store as no writer has changed it yet.
    DescriptionLookup lookup(DatabasePath);
    const QStringList paths{b + "/more.txt", b + "/notes.txt", b + "/none.txt", folder() + "/media/C/more.txt"};
    const QStringList expected{"more at A", "written at B meanwhile", "", "another drive"};
    EXPECT_EQ(lookup.describe(paths), expected);

    // The describe mode: the key at B in the way holds the drive's notes at A, and says so.
    OpenStore();
    ASSERT_EQ(storeMovedVolumes().size(), 1u);
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Ok);
    DescribePath(b + "/more.txt");
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_TRUE(prompter.calls()[0].text.startsWith("more at A\r\r")) << prompter.calls()[0].text.toStdString();
    EXPECT_TRUE(prompter.calls()[0].text.contains("still stored under " + a + "/more.txt"));
    EXPECT_TRUE(prompter.calls()[0].text.contains("stay there, though their drive is at " + b));
    EXPECT_EQ(seekFormerDescription(*rsDescriptions, b + "/none.txt"), std::nullopt);
    EXPECT_EQ(lookup.describe(paths), expected);

    // Once the key in the way is gone, the next open moves them all, and they are found at B alone.
    {
        Transaction t(*dbDescriptions);
        deleteDescriptions(*dbDescriptions, {b + "/notes.txt"});
        t.commit();
    }
    CloseStore();
    OpenStore();
    EXPECT_EQ(keys(rows()).mid(0, 2), (QStringList{b + "/more.txt", b + "/notes.txt"}));
    EXPECT_EQ(lookup.describe(paths), (QStringList{"more at A", "at A", "", "another drive"}));
    EXPECT_EQ(lookup.describe({a + "/more.txt"}), QStringList{""});
}

// A store that cannot be written keeps its keys, and its lookups find the drive's notes where
// they are. The store is made immutable (chattr +i), which even root cannot write; where the file
// system or the account cannot do that, the test says so.
TEST_F(MovedVolumes, AStoreThatCannotBeWrittenFindsTheNotesWhereTheyStillAre)
{
    const QString a = folder() + "/media/A";
    const QString b = folder() + "/media/B";
    describeOnVolume("1111-AAAA", a, a + "/notes.txt", "at A");
    CloseStore();
    struct Immutable {
        QString path;
        bool set = QProcess::execute("chattr", {"+i", path}) == 0;
        ~Immutable()
        {
            if (set)
                QProcess::execute("chattr", {"-i", path});
        }
    } immutable{DatabasePath};
    if (!immutable.set)
        GTEST_SKIP() << "chattr +i is not allowed here";
    const FixedMounts mounts(mountLine(40, b, "vfat", "/dev/uuid-1111-AAAA"));
    OpenStore();
    ASSERT_TRUE(storeWriteProblem());
    ASSERT_EQ(storeMovedVolumes().size(), 1u);
    EXPECT_EQ(storeMovedVolumes()[0].rekeyed, 0);
    EXPECT_TRUE(storeMovedVolumes()[0].problem.contains("cannot be written"))
        << storeMovedVolumes()[0].problem.toStdString();
    EXPECT_EQ(seekFormerDescription(*rsDescriptions, b + "/notes.txt"), a + "/notes.txt");
    EXPECT_EQ(rsDescriptions->text(QLatin1String(TableCursor::Description)), "at A");
    EXPECT_EQ(keys(rows()), QStringList{a + "/notes.txt"});
}
