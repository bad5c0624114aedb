// The descript.ion line of a described file kept current by the mirror, under the rule of every
// copy: in a folder that holds a descript.ion, or on a file system that keeps no comments. The file
// keeps the other programs' lines and data, its encoding and its line ends.
#include "comments/ChangedElsewhere.h"
#include "comments/CommentMirror.h"
#include "settings/Settings.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/Store.h"
#include "store/TableCursor.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bw;
using namespace bw::test;

namespace {

// A file system that keeps no comments, as FAT and exFAT answer.
class NoComments final : public FileComments {
public:
    // A caller may pass no result, so it is filled only when there is one. The empty optional
    // alone would look the same as a file without a comment.
    std::optional<QString> read(const QByteArray&, CommentResult* result) override
    {
        if (result)
            *result = {CommentFailure::NotSupported, ENOTSUP};
        return std::nullopt;
    }
    // Write and remove fail as read does, which leaves descript.ion as the place for the text. The
    // case with this file system therefore expects a file where there was none.
    CommentResult write(const QByteArray&, const QString&) override { return {CommentFailure::NotSupported, ENOTSUP}; }
    CommentResult remove(const QByteArray&) override { return {CommentFailure::NotSupported, ENOTSUP}; }
};

enum class Op { Store, Delete };

struct Case {
    const char* name;
    // Empty also keeps the loop from creating a file of no bytes.
    QByteArray before; // the descript.ion; empty: none
    bool comments; // the file system keeps comments
    Op op;
    QString text; // for Store
    QByteArray after; // empty: no file
    bool listed; // in the Changed Elsewhere list
};

const QByteArray Utf8Bom = "\xEF\xBB\xBF";

// size() counts 16-bit units, hence the doubling: "f.txt" gives 2 bytes of mark and 10 of text.
QByteArray utf16le(const QString& text)
{
    QByteArray out("\xFF\xFE");
    out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return out;
}

class DescriptIonCopies : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        installCommentMirror();
    }
    void TearDown() override
    {
        // Flushing comes first, while the listener, the watch and the fixture's store are still in
        // place. Unhooked earlier, the queued work would run without them or stay behind.
        flushCommentMirror(MirrorFlush::RecordAll);
        setDescriptionCommittedListener({});
        setDescriptionWriteWatch(nullptr);
        FileComments::reset();
        StoreFixture::TearDown();
    }
    // Changes the row of the path, or adds one with a fixed creation date. Both tests insert the
    // row beforehand, so they go through edit() and leave the date alone.
    static void store(const QString& path, const QString& text)
    {
        TableCursor& rs = *rsDescriptions;
        rs.seek(path);
        if (rs.noMatch()) {
            rs.addNew();
            rs.setField(TableCursor::FileName, path);
            rs.setField(TableCursor::DateCreated, "2020-01-02 00:00:00");
        } else {
            rs.edit();
        }
        rs.setField(TableCursor::Description, text);
        rs.update();
    }
    static QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(DescriptIonCopies, TheLineFollowsItsDescriptionInTheFilesOwnForm)
{
    // Each case starts from the description "ours". A line of f.txt that still says so is replaced
    // or removed; one that says something else stays and is listed. In the first case the quotes
    // go, since the name holds no blank, é becomes the one byte E9, and 0x04 with all that follows
    // it stays. In the last case the file is unchanged, yet f.txt is not listed: the line was
    // still ours, only the new text did not fit.
    const Case cases[] = {
        {"Windows-1252 with LF line ends, another program's line and data kept",
            "other.txt \xC4rger\n\"f.txt\" ours\x04\x01\x02 data\n", true, Op::Store, QString::fromUtf8("neu \xC3\xA9"),
            "other.txt \xC4rger\nf.txt neu \xE9\x04\x01\x02 data\n", false},
        {"UTF-16 with CR LF stays so", utf16le("f.txt ours\r\nother.txt theirs\r\n"), true, Op::Store, "new",
            utf16le("f.txt new\r\nother.txt theirs\r\n"), false},
        {"UTF-8 without a byte-order mark gets a new line at its end", "other.txt x\r\n", true, Op::Store,
            QString::fromUtf8("\xE2\x9C\x93"), "other.txt x\r\nf.txt \xE2\x9C\x93\r\n", false},
        {"a line changed by another program is kept", Utf8Bom + "f.txt changed by the commander\r\n", true, Op::Store,
            "new", Utf8Bom + "f.txt changed by the commander\r\n", true},
        {"a delete takes our line and keeps the others", Utf8Bom + "other.txt x\r\nf.txt ours\r\n", true, Op::Delete,
            {}, Utf8Bom + "other.txt x\r\n", false},
        {"a delete keeps a line changed elsewhere", Utf8Bom + "f.txt theirs\r\n", true, Op::Delete, {},
            Utf8Bom + "f.txt theirs\r\n", true},
        {"no descript.ion is made where comments are kept", {}, true, Op::Store, "new", {}, false},
        {"a file system without comments gets one", {}, false, Op::Store, "new", Utf8Bom + "f.txt new\r\n", false},
        {"a text that Windows-1252 cannot hold leaves the file as it was", "a.txt \xC4\nf.txt ours\n", true, Op::Store,
            QString::fromUtf8("\xE2\x9C\x93"), "a.txt \xC4\nf.txt ours\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("f.txt");
        const QString ion = dir.filePath("descript.ion");
        QFile(path).open(QIODevice::WriteOnly);
        if (!c.before.isEmpty()) {
            // The inner block closes the file and so writes out its bytes before the mirror reads
            // them.
            QFile f(ion);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.before);
        }
        // Installed by address, so it has to live until the reset below, which runs before the end
        // of this pass.
        NoComments none;
        if (!c.comments)
            FileComments::install(&none);
        // The description as an earlier process left it, its line written.
        insert({path, "ours", "2020-01-02 00:00:00"});
        if (c.op == Op::Store) {
            store(path, c.text);
        } else {
            rsDescriptions->seek(path);
            rsDescriptions->deleteRecord();
        }
        // The flush brings the pending work to the disk before the bytes are compared. The reset
        // has to follow it, or the flush would meet the real file system in place of the one
        // without comments.
        flushCommentMirror(MirrorFlush::RecordAll);
        FileComments::reset();

        EXPECT_EQ(bytesOf(ion), c.after);
        // bytesOf gives the same empty array for a missing file and an empty one, so existence is
        // checked by itself.
        EXPECT_EQ(QFile::exists(ion), !c.after.isEmpty());
        bool listed = false;
        // Path and kind must both match: another copy of the same file in the list does not count.
        for (const ChangedCopy& changed : changedElsewhere())
            listed = listed || (changed.path == path && changed.kind == CopyKind::DescriptIonEntry);
        EXPECT_EQ(listed, c.listed);
        // The store outlives the case, so its description, its record of written copies and its
        // queue are emptied before the next one.
        dbDescriptions->exec("DELETE FROM Descriptions; DELETE FROM Copies; DELETE FROM MirrorQueue");
    }
}

TEST_F(DescriptIonCopies, TheSettingTurnsItOff)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.txt");
    QFile(path).open(QIODevice::WriteOnly);
    QFile f(dir.filePath("descript.ion"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // With the setting on, this line would be replaced: the folder holds a descript.ion and the
    // text is still "ours".
    f.write("f.txt ours\r\n");
    // f lives to the end of the test, so without this its bytes could still be in the buffer when
    // the mirror looks.
    f.close();
    setKeepDescriptIonCurrent(false);
    insert({path, "ours", "2020-01-02 00:00:00"});
    store(path, "new");
    flushCommentMirror(MirrorFlush::RecordAll);
    // Turned on again only after the flush, which must still find it off, and before the check, so
    // that later tests get it back.
    setKeepDescriptIonCurrent(true);
    EXPECT_EQ(bytesOf(dir.filePath("descript.ion")), "f.txt ours\r\n");
}
