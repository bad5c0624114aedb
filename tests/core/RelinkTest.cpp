// Descriptions that follow their files: the status of each described path, and the walk that finds
// where missing files went, on real trees in a temporary folder.
#include "platform/MountSource.h"
#include "platform/MountTable.h"
#include "relink/FileStatus.h"
#include "relink/RelinkSearch.h"
#include "search/DriveList.h"
#include "store/Database.h"
#include "store/Identities.h"
#include "store/Store.h"
#include "store/TableCursor.h"
#include "support/FileMoves.h"
#include "support/FixedMounts.h"
#include "support/SearchWalk.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace bw;
using namespace bw::test;

namespace bw {
void PrintTo(FileStatus status, std::ostream* out)
{
    *out << fileStatusName(status);
}
} // namespace bw

namespace {

class OneDrive final : public DriveSource {
public:
    explicit OneDrive(const QByteArray& root) { add(root); }
    void add(const QByteArray& root) { m_list.entries.push_back({QFile::decodeName(root) + " [test]", root, true}); }
    DriveList driveList() override { return m_list; }

private:
    DriveList m_list;
};

quint64 inodeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

class Relink : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        m_root = QDir(folder()).filePath("drive");
        QDir().mkpath(m_root);
        m_drive = std::make_unique<OneDrive>(QFile::encodeName(m_root));
        DriveSource::install(m_drive.get());
    }
    void TearDown() override
    {
        DriveSource::reset();
        StoreFixture::TearDown();
    }

public:
    QString at(const QString& relative) const { return m_root + '/' + relative; }
    void addDrive(const QString& root) { m_drive->add(QFile::encodeName(root)); }

protected:
    void describe(const QString& path, const QString& text = "described")
    {
        TableCursor& rs = *rsDescriptions;
        rs.addNew();
        rs.setField("File Name", path);
        rs.setField("Description", text);
        rs.setField("Date Created", "2024-03-01 00:00:00");
        rs.update();
    }
    std::map<QString, FileStatus> statuses() const
    {
        std::map<QString, FileStatus> out;
        for (const DescribedFile& f : describedFileStatuses(*dbDescriptions))
            out[f.key] = f.status;
        return out;
    }
    std::vector<RelinkProposal> search() const
    {
        TestPump pump;
        bool stop = false;
        const std::vector<DescribedFile> missing = describedFileStatuses(*dbDescriptions);
        RelinkSearch s(missing, pump, stop);
        s.run();
        EXPECT_FALSE(s.stopped());
        return s.proposals();
    }
    QStringList keys() const
    {
        QStringList out;
        for (const Row& r : rows())
            out << r.key;
        return out;
    }

private:
    QString m_root;
    std::unique_ptr<OneDrive> m_drive;
};

} // namespace

TEST_F(Relink, StatusTellsPresentChangedReplacedAndMissingWithOneLookEach)
{
    for (const char* name : {"Same.txt", "edited_1.txt", "SavedByRename.txt", "deleted.txt"})
        writeFile(at(name), "first");
    QDir().mkpath(at("folder"));
    for (const char* name : {"Same.txt", "edited_1.txt", "SavedByRename.txt", "deleted.txt", "folder"})
        describe(at(name));
    describe("Same.txt"); // name-wide: no status

    appendTo(at("edited_1.txt"), " and more");
    // An editor that saves through a new file: same path, another inode.
    writeFile(at("SavedByRename.txt.new"), "second");
    moveFile(at("SavedByRename.txt.new"), at("SavedByRename.txt"));
    QFile::remove(at("deleted.txt"));

    const std::map<QString, FileStatus> expected = {
        {at("Same.txt"), FileStatus::Present},
        {at("edited_1.txt"), FileStatus::Changed},
        {at("SavedByRename.txt"), FileStatus::Replaced},
        {at("deleted.txt"), FileStatus::Missing},
        {at("folder"), FileStatus::Present},
    };
    EXPECT_EQ(statuses(), expected);
    // Changed and replaced files keep their descriptions and have their identity refreshed.
    std::map<QString, FileStatus> again = expected;
    again[at("edited_1.txt")] = FileStatus::Present;
    again[at("SavedByRename.txt")] = FileStatus::Present;
    EXPECT_EQ(statuses(), again);
    EXPECT_EQ(rows().size(), 6u);
}

TEST_F(Relink, AFileSystemThatIsNotMountedIsOfflineNotMissing)
{
    const QString mountPoint = at("usb");
    ScratchMount mount(mountPoint);
    if (!mount.isMounted())
        GTEST_SKIP() << "this machine allows no mount here: " << mount.error();
    writeFile(mountPoint + "/notes.txt", "on the stick");
    QDir().mkpath(mountPoint + "/photos");
    describe(mountPoint + "/notes.txt");
    describe(mountPoint + "/photos");
    describe(mountPoint);
    ASSERT_TRUE(mount.unmount());

    EXPECT_EQ(statuses(),
        (std::map<QString, FileStatus>{{mountPoint, FileStatus::Offline},
            {mountPoint + "/notes.txt", FileStatus::Offline}, {mountPoint + "/photos", FileStatus::Offline}}));
    EXPECT_TRUE(search().empty()) << "an offline drive's files are not looked for";
}

// Where a missing file is proposed to be, and how sure the walk is.
TEST_F(Relink, EachKindOfMoveIsProposedWithItsConfidence)
{
    struct Case {
        const char* what;
        std::function<void(Relink&)> move;
        Confidence confidence;
        QStringList candidates; // relative to the drive
    };
    const std::vector<Case> cases = {
        {"mv within the file system",
            [](Relink& t) { moveFile(t.at("a/report.txt"), t.at("b/deep/report-final.txt")); }, Confidence::Certain,
            {"b/deep/report-final.txt"}},
        {"moved and then edited in place",
            [](Relink& t) {
                moveFile(t.at("a/report.txt"), t.at("b/report.txt"));
                appendTo(t.at("b/report.txt"), " edited");
            },
            Confidence::Likely, {"b/report.txt"}},
        {"copied elsewhere with its times, then deleted (as to another file system)",
            [](Relink& t) {
                copyKeepingTimes(t.at("a/report.txt"), t.at("c/report.txt"));
                QFile::remove(t.at("a/report.txt"));
            },
            Confidence::Likely, {"c/report.txt"}},
        {"two copies of one name, size and time",
            [](Relink& t) {
                copyKeepingTimes(t.at("a/report.txt"), t.at("c/report.txt"));
                copyKeepingTimes(t.at("a/report.txt"), t.at("d/e/report.txt"));
                QFile::remove(t.at("a/report.txt"));
            },
            Confidence::Ambiguous, {"c/report.txt", "d/e/report.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(at("")).removeRecursively();
        QDir().mkpath(at(""));
        writeFile(at("a/report.txt"), "the report");
        writeFile(at("a/other.txt"), "the report"); // same size, other name: never a candidate
        rsDescriptions->seek(at("a/report.txt"));
        if (!rsDescriptions->noMatch())
            rsDescriptions->deleteRecord();
        describe(at("a/report.txt"));
        c.move(*this);
        const std::vector<RelinkProposal> found = search();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].oldKey, at("a/report.txt"));
        EXPECT_STREQ(confidenceName(found[0].confidence), confidenceName(c.confidence));
        QStringList candidates = found[0].candidates;
        candidates.sort();
        QStringList expected;
        for (const QString& r : c.candidates)
            expected << at(r);
        EXPECT_EQ(candidates, expected);
        EXPECT_EQ(found[0].newKey, c.confidence == Confidence::Ambiguous ? QString() : expected.value(0));
    }
}

TEST_F(Relink, AFileMovedToAnotherFileSystemIsFoundOnItsDriveByNameSizeAndTime)
{
    const QString stick = QDir(folder()).filePath("stick");
    ScratchMount mount(stick);
    if (!mount.isMounted())
        GTEST_SKIP() << "this machine allows no mount here: " << mount.error();
    addDrive(stick);
    writeFile(at("docs/letter.odt"), "dear all");
    describe(at("docs/letter.odt"));
    // What mv does across file systems: a copy with the times, then the original removed.
    copyKeepingTimes(at("docs/letter.odt"), stick + "/backup/letter.odt");
    QFile::remove(at("docs/letter.odt"));
    const std::vector<RelinkProposal> found = search();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].oldKey, at("docs/letter.odt"));
    EXPECT_EQ(found[0].newKey, stick + "/backup/letter.odt");
    EXPECT_EQ(found[0].confidence, Confidence::Likely);
}

// A file moved into a folder whose name is not UTF-8 was re-keyed, for certain, to a key with the
// replacement character, which names no file. Such a place is never proposed.
TEST_F(Relink, APlaceWhoseNameIsNotUtf8IsNeverProposed)
{
    writeFile(at("a/report.txt"), "the report");
    describe(at("a/report.txt"));
    const QByteArray badFolder = QFile::encodeName(at("")) + "bad\xff";
    ASSERT_EQ(::mkdir(badFolder.constData(), 0700), 0);
    ASSERT_EQ(::rename(QFile::encodeName(at("a/report.txt")).constData(), (badFolder + "/report.txt").constData()), 0);
    EXPECT_TRUE(search().empty());
}

TEST_F(Relink, AReusedInodeNumberIsNeverProposed)
{
    writeFile(at("old/gone.txt"), "12345");
    describe(at("old/gone.txt"));
    struct stat was;
    ASSERT_EQ(::stat(QFile::encodeName(at("old/gone.txt")).constData(), &was), 0);
    QFile::remove(at("old/gone.txt"));
    // The file system may hand the freed number to one of the next files made.
    QString reused;
    for (int i = 0; i < 50 && reused.isEmpty(); ++i) {
        const QString path = at(QStringLiteral("new/file%1.txt").arg(i));
        writeFile(path, "54321");
        if (inodeOf(path) == quint64(was.st_ino))
            reused = path;
    }
    if (reused.isEmpty()) {
        // ext4 holds freed numbers back for a while: make the store say what it would say then,
        // the old file's handle with a number that another file has now.
        reused = at("new/file0.txt");
        Statement s(*dbDescriptions, R"(UPDATE Identities SET "Inode" = ?1 WHERE "Record" =
            (SELECT rowid FROM Descriptions WHERE "File Name" = ?2))");
        s.bind(1, qint64(inodeOf(reused))).bind(2, at("old/gone.txt"));
        s.step();
    }
    // Give it the old size and time too, so that only the file handle tells the two apart.
    const struct timespec times[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(reused).constData(), times, 0), 0);
    ASSERT_EQ(statuses()[at("old/gone.txt")], FileStatus::Missing);
    EXPECT_TRUE(search().empty());
}

TEST_F(Relink, ARenamedFolderIsOnePrefixReKeyOfEveryDescriptionBelowIt)
{
    QStringList inside;
    for (int i = 0; i < 40; ++i) {
        const QString path = at(QStringLiteral("photos/%1/img%2.jpg").arg(i % 4).arg(i));
        writeFile(path, QByteArray::number(i));
        inside << path;
    }
    writeFile(at("photos-notes.txt"), "beside, not inside");
    describe(at("photos"), "the folder");
    for (const QString& p : inside)
        describe(p, p);
    describe(at("photos-notes.txt"));
    moveFile(at("photos"), at("archive/2024 photos"));

    const std::vector<RelinkProposal> found = search();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].oldKey, at("photos"));
    EXPECT_EQ(found[0].newKey, at("archive/2024 photos"));
    EXPECT_EQ(found[0].confidence, Confidence::Certain);
    EXPECT_EQ(found[0].keys.size(), 41);

    const std::vector<RelinkOutcome> outcomes = applyRelinks(*dbDescriptions, {{found[0].oldKey, found[0].newKey}});
    EXPECT_EQ(outcomes, std::vector<RelinkOutcome>{RelinkOutcome::Applied});
    const std::map<QString, FileStatus> after = statuses();
    EXPECT_EQ(after.size(), 42u);
    for (const auto& [key, status] : after)
        EXPECT_EQ(status, FileStatus::Present) << key.toStdString();
    rsDescriptions->seek(at("archive/2024 photos/3/img7.jpg"));
    ASSERT_FALSE(rsDescriptions->noMatch());
    EXPECT_EQ(rsDescriptions->text("Description"), at("photos/3/img7.jpg"));
    EXPECT_EQ(rsDescriptions->text("Date Created"), "2024-03-01 00:00:00");
}

TEST_F(Relink, AProposalWhoseNewKeyIsTakenIsLeftOutAndTheRestApplied)
{
    writeFile(at("one.txt"), "1");
    writeFile(at("two.txt"), "2");
    describe(at("one.txt"), "one");
    describe(at("two.txt"), "two");
    describe(at("moved/two.txt"), "already here");
    moveFile(at("one.txt"), at("moved/one.txt"));
    moveFile(at("two.txt"), at("moved/two.txt"));
    writeFile(at("x"), "where a description that is gone would go");
    const std::vector<RelinkMove> moves
        = {{at("one.txt"), at("moved/one.txt")}, {at("two.txt"), at("moved/two.txt")}, {at("none"), at("x")}};
    // Stopped once every move is done, before the commit: nothing is applied.
    qsizetype told = 0;
    EXPECT_EQ(applyRelinks(*dbDescriptions, moves,
                  [&](qsizetype done, qsizetype total) {
                      EXPECT_EQ(done, told++);
                      EXPECT_EQ(total, 3);
                      return done < total;
                  }),
        std::vector<RelinkOutcome>(3, RelinkOutcome::Gone));
    EXPECT_EQ(told, 4);
    EXPECT_EQ(keys(), (QStringList{at("moved/two.txt"), at("one.txt"), at("two.txt")}));
    const std::vector<RelinkOutcome> outcomes = applyRelinks(*dbDescriptions, moves);
    EXPECT_EQ(
        outcomes, (std::vector<RelinkOutcome>{RelinkOutcome::Applied, RelinkOutcome::KeyTaken, RelinkOutcome::Gone}));
    EXPECT_EQ(keys(), (QStringList{at("moved/one.txt"), at("moved/two.txt"), at("two.txt")}));
}

// A described file with two more names, then the described name removed: either name is the file,
// and which one the description goes with is the user's choice, never the walk's order.
TEST_F(Relink, AFileWithSeveralNamesIsAmbiguousAmongThem)
{
    writeFile(at("a/report.txt"), "the report");
    describe(at("a/report.txt"));
    QDir().mkpath(at("b"));
    QDir().mkpath(at("c/d"));
    ASSERT_EQ(
        ::link(QFile::encodeName(at("a/report.txt")).constData(), QFile::encodeName(at("b/one.txt")).constData()), 0);
    ASSERT_EQ(
        ::link(QFile::encodeName(at("a/report.txt")).constData(), QFile::encodeName(at("c/d/two.txt")).constData()), 0);
    QFile::remove(at("a/report.txt"));
    const std::vector<RelinkProposal> found = search();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].confidence, Confidence::Ambiguous);
    EXPECT_EQ(found[0].candidates, (QStringList{at("b/one.txt"), at("c/d/two.txt")}));
    EXPECT_EQ(found[0].newKey, QString());
    // The one chosen is applied as any other.
    EXPECT_EQ(applyRelinks(*dbDescriptions, {relinkMoveOf(found[0], at("c/d/two.txt"))}),
        std::vector<RelinkOutcome>{RelinkOutcome::Applied});
    EXPECT_EQ(keys(), QStringList{at("c/d/two.txt")});
}

// Files moved on between the search and the apply: each proposal is looked at again, and only
// those that still hold are applied.
TEST_F(Relink, AProposalThatNoLongerHoldsIsNotApplied)
{
    struct Case {
        const char* what;
        const char* name;
        std::function<void(Relink&)> afterSearch; // null: nothing happens to it
        RelinkOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"the place found is deleted", "deleted.txt", [](Relink& t) { QFile::remove(t.at("new/deleted.txt")); },
            RelinkOutcome::Changed},
        {"another file of that name takes the place found", "replaced.txt",
            [](Relink& t) {
                writeFile(t.at("new/stranger"), "a stranger's file");
                moveFile(t.at("new/stranger"), t.at("new/replaced.txt"));
            },
            RelinkOutcome::Changed},
        {"the file is moved back to its old path", "back.txt",
            [](Relink& t) { moveFile(t.at("new/back.txt"), t.at("old/back.txt")); }, RelinkOutcome::Changed},
        {"edited where it was found: still the file found", "edited.txt",
            [](Relink& t) { appendTo(t.at("new/edited.txt"), " and more"); }, RelinkOutcome::Applied},
        {"left alone", "stays.txt", nullptr, RelinkOutcome::Applied},
    };
    for (const Case& c : cases) {
        writeFile(at("old/") + c.name, c.name);
        describe(at("old/") + c.name, c.name);
    }
    // A folder moved and moved back is stale as a whole.
    for (const char* name : {"x.txt", "y.txt"}) {
        writeFile(at("folder/") + name, name);
        describe(at("folder/") + name);
    }
    for (const Case& c : cases)
        moveFile(at("old/") + c.name, at("new/") + c.name);
    moveFile(at("folder"), at("elsewhere/folder"));

    const std::vector<RelinkProposal> found = search();
    ASSERT_EQ(found.size(), cases.size() + 1);
    std::vector<RelinkMove> moves;
    for (const RelinkProposal& p : found) {
        ASSERT_EQ(p.confidence, Confidence::Certain) << p.oldKey.toStdString();
        moves.push_back(relinkMoveOf(p, p.newKey));
    }
    for (const Case& c : cases) {
        if (c.afterSearch)
            c.afterSearch(*this);
    }
    moveFile(at("elsewhere/folder"), at("folder"));

    const std::vector<RelinkOutcome> outcomes = applyRelinks(*dbDescriptions, moves);
    for (size_t i = 0; i < found.size(); ++i) {
        const auto c = std::find_if(
            cases.begin(), cases.end(), [&](const Case& c) { return found[i].oldKey == at("old/") + c.name; });
        const RelinkOutcome expected = c == cases.end() ? RelinkOutcome::Changed : c->outcome;
        EXPECT_EQ(outcomes[i], expected) << (c == cases.end() ? "the folder moved back" : c->what);
    }
    EXPECT_EQ(keys(),
        (QStringList{at("folder/x.txt"), at("folder/y.txt"), at("new/edited.txt"), at("new/stays.txt"),
            at("old/back.txt"), at("old/deleted.txt"), at("old/replaced.txt")}));
}

// The file system that is mounted now decides between missing, offline and another file: by UUID
// where both have one, else by device number, which needs no mount table (a chroot's may list none
// of its file systems), and for a drive without UUID never by whatever else is mounted at its place.
TEST_F(Relink, StatusFollowsTheFileSystemThatIsMountedNow)
{
    struct statx sx;
    ASSERT_EQ(::statx(AT_FDCWD, QFile::encodeName(at("")).constData(), 0, STATX_MNT_ID, &sx), 0);
    if (!(sx.stx_mask & STATX_MNT_ID))
        GTEST_SKIP() << "this kernel gives no mount ids";
    const quint64 real = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    // A drive and a share that are not this file system.
    const quint64 drive = real == makedev(8, 17) ? makedev(8, 18) : makedev(8, 17);
    const quint64 share = real == makedev(0, 4000) ? makedev(0, 4001) : makedev(0, 4000);
    auto mount = [&](quint64 id, quint64 device, const QString& where, const char* source) {
        return QByteArray::number(id) + " 1 " + QByteArray::number(major(device)) + ':'
            + QByteArray::number(minor(device)) + " / " + QFile::encodeName(where) + " rw - ext4 " + source + " rw\n";
    };
    const quint64 here = sx.stx_mnt_id;
    const QString root = at("");
    struct Case {
        const char* what;
        QByteArray volume; // as stored
        quint64 device; // as stored; 0: the real one
        QByteArray table; // what is mounted now
        FileStatus present;
        FileStatus gone;
    };
    const std::vector<Case> cases = {
        {"no table at all, as in a chroot", "", 0, "", FileStatus::Present, FileStatus::Missing},
        {"a table of other file systems only", "", 0, mount(here + 1000, makedev(254, 9), "/elsewhere", "/dev/vdz"),
            FileStatus::Present, FileStatus::Missing},
        {"its UUID is mounted here", "1111", 0, mount(here, real, root, "/dev/uuid-1111"), FileStatus::Present,
            FileStatus::Missing},
        {"another file system on the same device (a reused loop device)", "1111", 0,
            mount(here, real, root, "/dev/uuid-2222"), FileStatus::Offline, FileStatus::Offline},
        {"its UUID is mounted elsewhere, another one here", "1111", 0,
            mount(here, real, root, "/dev/uuid-2222") + mount(here + 1000, real + 1, "/media/x", "/dev/uuid-1111"),
            FileStatus::Replaced, FileStatus::Missing},
        {"a drive without UUID, something else at its place", "", drive, mount(here, real, root, "/dev/other"),
            FileStatus::Offline, FileStatus::Offline},
        {"a drive without UUID, mounted elsewhere", "", drive,
            mount(here, real, root, "/dev/other") + mount(here + 1000, drive, "/media/x", "/dev/sdb1"),
            FileStatus::Replaced, FileStatus::Missing},
        {"a share, mounted again at its place with new numbers", "", share, mount(here, real, root, "server:/x"),
            FileStatus::Replaced, FileStatus::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Row& r : rows()) {
            rsDescriptions->seek(r.key);
            rsDescriptions->deleteRecord();
        }
        {
            const FixedMounts none;
            writeFile(at("present.txt"), "here");
            writeFile(at("gone.txt"), "gone");
            describe(at("present.txt"));
            describe(at("gone.txt"));
            QFile::remove(at("gone.txt"));
        }
        Statement patch(*dbDescriptions,
            R"(UPDATE Identities SET "Volume" = ?1, "Device" = ?2, "Mount Point" = ?3
                WHERE "Record" = (SELECT rowid FROM Descriptions WHERE "File Name" = ?4))");
        for (const char* name : {"present.txt", "gone.txt"}) {
            StatementReset reset(patch);
            patch.bind(1, c.volume.isEmpty() ? QVariant() : QVariant(QString::fromLatin1(c.volume)))
                .bind(2, qint64(c.device ? c.device : real))
                .bindBlob(3, c.table.isEmpty() ? QByteArray("") : QFile::encodeName(root))
                .bind(4, at(name));
            patch.step();
        }
        const FixedMounts now(c.table);
        const std::map<QString, FileStatus> status = statuses();
        EXPECT_EQ(status.at(at("present.txt")), c.present);
        EXPECT_EQ(status.at(at("gone.txt")), c.gone);
    }
}

// Where the table lists none of the file systems, a moved file is found as anywhere else.
TEST_F(Relink, ATableThatListsNoneOfTheFileSystemsStillFindsMovedFiles)
{
    const FixedMounts none;
    writeFile(at("a/report.txt"), "the report");
    describe(at("a/report.txt"));
    moveFile(at("a/report.txt"), at("b/report.txt"));
    ASSERT_EQ(statuses()[at("a/report.txt")], FileStatus::Missing);
    class NoDrives final : public DriveSource {
        DriveList driveList() override { return {}; }
    } noDrives;
    DriveSource::install(&noDrives); // nor does the drive list name the file system
    const std::vector<RelinkProposal> found = search();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].newKey, at("b/report.txt"));
    EXPECT_EQ(found[0].confidence, Confidence::Certain);
}

// The same inode number with another size or time is the same file changed, unless its file
// handle says that it is another file: one deleted, and its number given to a new one, or another
// file system on the same device.
TEST_F(Relink, StatusComparesTheStoredFileHandle)
{
    struct Case {
        const char* what;
        bool otherHandle;
        bool otherSize;
        FileStatus expected;
    };
    const std::vector<Case> cases = {
        {"another handle, another size", true, true, FileStatus::Replaced},
        {"its handle, another size", false, true, FileStatus::Changed},
        {"its handle, its size and time", false, false, FileStatus::Present},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(at("file.txt"), "first");
        rsDescriptions->seek(at("file.txt"));
        if (!rsDescriptions->noMatch())
            rsDescriptions->deleteRecord();
        describe(at("file.txt"));
        const std::optional<FileIdentity> stored = storedIdentity(*dbDescriptions, at("file.txt"));
        ASSERT_TRUE(stored);
        if (stored->handle.isEmpty())
            GTEST_SKIP() << "this file system gives no file handles";
        QByteArray handle = stored->handle;
        if (c.otherHandle)
            handle[handle.size() - 1] = char(handle.at(handle.size() - 1) ^ 0x5a);
        Statement s(*dbDescriptions, R"(UPDATE Identities SET "Handle" = ?1, "Size" = ?2
            WHERE "Record" = (SELECT rowid FROM Descriptions WHERE "File Name" = ?3))");
        s.bindBlob(1, handle).bind(2, stored->size + (c.otherSize ? 1 : 0)).bind(3, at("file.txt"));
        s.step();
        EXPECT_EQ(statuses()[at("file.txt")], c.expected);
    }
}

// A folder that is not described itself, renamed with everything in it: one file found by its
// handle shows the move, the rest go along in one prefix re-key and keep their identities, and a
// file that had left the folder before goes where it is.
TEST_F(Relink, ARenamedFolderIsFoundAsOneMoveAndWhatLeftItGoesWhereItIs)
{
    QStringList inside;
    for (int i = 0; i < 30; ++i) {
        const QString path = at(QStringLiteral("photos/%1/img%2.jpg").arg(i % 3).arg(i));
        writeFile(path, QByteArray::number(i));
        describe(path, path);
        inside << path;
    }
    writeFile(at("photos/left.txt"), "left before");
    describe(at("photos/left.txt"), "left");
    describe(at("photos/never-there.txt"), "no file"); // below the folder, so it moves along
    moveFile(at("photos/left.txt"), at("elsewhere/left.txt"));
    moveFile(at("photos"), at("archive/renamed"));

    const std::vector<RelinkProposal> found = search();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].oldKey, at("photos"));
    EXPECT_EQ(found[0].newKey, at("archive/renamed"));
    EXPECT_EQ(found[0].confidence, Confidence::Certain);
    EXPECT_EQ(found[0].keys.size(), 31) << "with the one that has no file";
    EXPECT_EQ(found[1].oldKey, at("photos/left.txt"));
    EXPECT_EQ(found[1].newKey, at("elsewhere/left.txt"));

    const quint64 inode = inodeOf(at("archive/renamed/2/img5.jpg"));
    std::vector<RelinkMove> moves;
    for (const RelinkProposal& p : found)
        moves.push_back(relinkMoveOf(p, p.newKey));
    EXPECT_EQ(applyRelinks(*dbDescriptions, moves),
        (std::vector<RelinkOutcome>{RelinkOutcome::Applied, RelinkOutcome::Applied}));
    const std::optional<FileIdentity> carried = storedIdentity(*dbDescriptions, at("archive/renamed/2/img5.jpg"));
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->inode, inode);
    std::map<QString, FileStatus> expected;
    for (const QString& p : inside)
        expected[QString(p).replace(at("photos"), at("archive/renamed"))] = FileStatus::Present;
    expected[at("elsewhere/left.txt")] = FileStatus::Present;
    expected[at("archive/renamed/never-there.txt")] = FileStatus::Missing;
    EXPECT_EQ(statuses(), expected);
}

// Files moved out of a folder that was then deleted: the one found is no folder move, and the
// descriptions of the others stay where they were.
TEST_F(Relink, OneFileOutOfADeletedFolderIsNoFolderMove)
{
    writeFile(at("old/kept.txt"), "kept");
    writeFile(at("old/deleted.txt"), "deleted");
    describe(at("old/kept.txt"));
    describe(at("old/deleted.txt"));
    moveFile(at("old/kept.txt"), at("new/kept.txt"));
    QDir(at("old")).removeRecursively();
    const std::vector<RelinkProposal> found = search();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].oldKey, at("old/kept.txt"));
    EXPECT_EQ(found[0].newKey, at("new/kept.txt"));
    EXPECT_EQ(found[0].keys, QStringList{at("old/kept.txt")});
}

// What lies below a path that is gone is gone too, and is not looked at; what lies beside it, under
// a name that begins alike, is.
TEST_F(Relink, BelowAGoneFolderEverythingIsMissingAndBesideItNot)
{
    for (const char* name : {"gone/a.txt", "gone/deeper/b.txt", "gone-not/c.txt", "gone.txt"})
        writeFile(at(name), name);
    for (const char* name : {"gone", "gone/a.txt", "gone/deeper", "gone/deeper/b.txt", "gone-not/c.txt", "gone.txt"})
        describe(at(name));
    describe(at("gone/never/d.txt")); // never there, below the gone folder
    QDir(at("gone")).removeRecursively();
    EXPECT_EQ(statuses(),
        (std::map<QString, FileStatus>{{at("gone"), FileStatus::Missing}, {at("gone/a.txt"), FileStatus::Missing},
            {at("gone/deeper"), FileStatus::Missing}, {at("gone/deeper/b.txt"), FileStatus::Missing},
            {at("gone/never/d.txt"), FileStatus::Missing}, {at("gone-not/c.txt"), FileStatus::Present},
            {at("gone.txt"), FileStatus::Present}}));
}

// The search walks outwards from several start folders, some below others: each folder is read
// once (a file that is not settled when first seen, here one edited after its move, would be two
// candidates of itself if read twice), and a start that the walk of an outer one could not reach,
// below a folder it cannot read, is walked on its own.
TEST_F(Relink, EachFolderIsReadOnceHoweverTheStartsNest)
{
    writeFile(at("x/gone1/one.txt"), "one");
    writeFile(at("x/y/gone2/two.txt"), "two");
    writeFile(at("x/locked/inner/gone3/three.txt"), "three");
    for (const char* path : {"x/gone1/one.txt", "x/y/gone2/two.txt", "x/locked/inner/gone3/three.txt"})
        describe(at(path));
    moveFile(at("x/gone1/one.txt"), at("x/y/z/one.txt"));
    moveFile(at("x/y/gone2/two.txt"), at("x/y/z/two.txt"));
    appendTo(at("x/y/z/two.txt"), " edited");
    moveFile(at("x/locked/inner/gone3/three.txt"), at("x/locked/inner/found/three.txt"));
    for (const char* folder : {"x/gone1", "x/y/gone2", "x/locked/inner/gone3"})
        ASSERT_TRUE(QDir().rmdir(at(folder)));
    // Passable, not readable: the walk of x cannot list it, but the path below it opens.
    ASSERT_EQ(::chmod(QFile::encodeName(at("x/locked")).constData(), 0311), 0);

    std::vector<RelinkProposal> found;
    {
        WithoutDacOverride asAUser;
        found = search();
    }
    ::chmod(QFile::encodeName(at("x/locked")).constData(), 0755);
    std::map<QString, std::pair<QString, QStringList>> got;
    for (const RelinkProposal& p : found)
        got[p.oldKey] = {confidenceName(p.confidence), p.candidates};
    const std::map<QString, std::pair<QString, QStringList>> expected = {
        {at("x/gone1/one.txt"), {"certain", {at("x/y/z/one.txt")}}},
        {at("x/y/gone2/two.txt"), {"likely", {at("x/y/z/two.txt")}}},
        {at("x/locked/inner/gone3/three.txt"), {"certain", {at("x/locked/inner/found/three.txt")}}},
    };
    EXPECT_EQ(got, expected);
}
