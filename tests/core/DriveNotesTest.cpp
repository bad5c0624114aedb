// A drive that comes with descript.ion notes another machine wrote: which drives are looked at,
// what counts as a note the store lacks, how far the look goes, and what is kept between looks.
// The mount table is faked; the drive's files are real.
#include "exchange/DriveNotes.h"
#include "exchange/DescriptIonFolders.h"
#include "platform/MountTable.h"
#include "store/Store.h"
#include "support/FixedMounts.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QFile>

using namespace bw;
using namespace bw::test;

namespace {

void writeFile(const QString& path, const QByteArray& bytes = {})
{
    QDir().mkpath(path.section('/', 0, -2));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class DriveNotesTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        m_stick = folder() + "/media/STICK";
        for (const char* name : {"/a.txt", "/b.txt", "/c.txt", "/d.txt", "/deep/x/y/z.txt"})
            writeFile(m_stick + name);
        writeFile(m_stick + "/descript.ion",
            "a.txt new on the other machine\r\nb.txt their text\r\nc.txt the same text\r\n"
            "gone.txt names no file\r\n");
        writeFile(m_stick + "/deep/x/y/descript.ion", "z.txt far down\r\n");
        insert({m_stick + "/b.txt", "our text", "2027-01-01 00:00:00"});
        insert({m_stick + "/c.txt", "the same text", "2027-01-01 00:00:00"});
    }
    std::vector<DriveNotes> look(qsizetype maxFolders = DriveNotesMaxFolders)
    {
        return drivesWithUnknownNotes(*m_mounts->table(), driveNotesPathOf(DatabasePath), maxFolders);
    }
    void mount(const char* type, const char* source, int id = 40)
    {
        m_mounts.reset();
        m_mounts = std::make_unique<FixedMounts>(mountLine(id, m_stick, type, source));
    }
    QString m_stick;
    std::unique_ptr<FixedMounts> m_mounts;
};

TEST_F(DriveNotesTest, OnlyDrivesThatMayComeFromElsewhereAreLookedAt)
{
    struct Case {
        const char* name;
        const char* type;
        const char* source;
        bool looked;
    };
    const std::vector<Case> cases = {
        {"a FAT stick", "vfat", "/dev/uuid-1111-AAAA", true},
        {"an exFAT card through FUSE", "fuseblk", "/dev/sdc1", true},
        {"FAT through fusefat, known by nothing", "fuse.fusefat", "fusefat", true},
        {"a network share", "cifs", "//files/docs", true},
        {"a fixed ext4 disk", "ext4", "/dev/uuid-2222-BBBB", false},
        {"a tmpfs", "tmpfs", "tmpfs", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(driveNotesPathOf(DatabasePath));
        mount(c.type, c.source);
        const std::vector<DriveNotes> found = look();
        ASSERT_EQ(found.size(), c.looked ? 1u : 0u);
        if (!c.looked)
            continue;
        // New at a.txt, another text at b.txt, far down at z.txt; c.txt is known, gone.txt names nothing.
        EXPECT_EQ(found[0].unknown, 3);
        EXPECT_EQ(found[0].files, 2);
        EXPECT_TRUE(found[0].complete);
        EXPECT_EQ(found[0].mountPoint, QFile::encodeName(m_stick));
        EXPECT_TRUE(driveNotesText(found[0]).contains(m_stick + " holds 3 note(s)"));
    }
}

TEST_F(DriveNotesTest, TheLookIsBoundedAndRemembersWhatItSawAndWhatWasSaid)
{
    mount("vfat", "/dev/uuid-1111-AAAA");
    // Four folders; the look stops at the third, wherever the walk is then (folders are read in
    // the order the file system gives), so the note far down is never among what it saw.
    const std::vector<DriveNotes> bounded = look(3);
    if (!bounded.empty()) {
        EXPECT_FALSE(bounded[0].complete);
        EXPECT_LE(bounded[0].unknown, 2);
        EXPECT_TRUE(driveNotesText(bounded[0]).contains("at least"));
    }

    QFile::remove(driveNotesPathOf(DatabasePath));
    std::vector<DriveNotes> found = look();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(found[0].told);
    markDriveNotesTold(driveNotesPathOf(DatabasePath), found);
    found = look();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].told);

    // An import changes the store: the notes are looked at again, and those taken in are known.
    const DescriptIonImportResult imported = importDescriptIon(m_stick);
    EXPECT_EQ(imported.added, 2);
    EXPECT_EQ(imported.differences.size(), 1u);
    found = look();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].unknown, 1) << "the conflict at b.txt waits for the user";
    EXPECT_TRUE(found[0].told);

    // Another note, written on the drive elsewhere, is told of again when it comes back.
    writeFile(m_stick + "/descript.ion", "d.txt written later\r\n");
    EXPECT_EQ(look()[0].unknown, 1) << "while it stays mounted, the drive is not walked again";
    mount("vfat", "/dev/uuid-1111-AAAA", 41);
    found = look();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].unknown, 1);
    EXPECT_FALSE(found[0].told);

    // A store that holds all of it hears of nothing.
    insert({m_stick + "/d.txt", "written later", "2027-01-01 00:00:00"});
    writeFile(m_stick + "/deep/x/y/descript.ion");
    mount("vfat", "/dev/uuid-1111-AAAA", 42);
    EXPECT_TRUE(look().empty());
}
