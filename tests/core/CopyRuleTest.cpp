// The one rule for every copy of a description outside the store: a copy is written or removed
// only while it holds what Blurbwise last wrote there, or nothing. Each row of the table is a store
// text S, the text last written W, the file's comment C and one operation, run through the real
// mirror on a real file; whenever C differs from W (and from S), nothing but an explicit choice may
// change C, and S is never lost.
#include "comments/ChangedElsewhere.h"
#include "comments/CommentImport.h"
#include "comments/CommentMirror.h"
#include "store/Copies.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/Store.h"
#include "store/TableCursor.h"
#include "support/CommentSupport.h"
#include "support/StoreFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace bw;
using namespace bw::test;

namespace {

enum class Op {
    Change, // the description becomes "new"
    Delete,
    RekeyAway, // the description moves to another path
    Export,
    ExportForce,
    Import,
    ImportPreferCopy,
    ImportPreferStore,
    Resume, // the path was left queued by a process that was killed; the next start
    KeepOurs,
    TakeTheirs,
};

// W: no row (the copy is taken to hold S), or a row with this text, or a row without one.
const char* const AsStored = "(as stored)";
const char* const NoneWritten = "(none written)";

struct Case {
    const char* name;
    const char* stored; // S; nullptr: no description
    const char* written; // W
    const char* comment; // C; nullptr: no comment
    Op op;
    const char* commentAfter;
    const char* storedAfter; // at the path; for RekeyAway at the new path
    bool listedAfter; // in the Changed Elsewhere list
};

bool isChoice(Op op)
{
    return op == Op::ExportForce || op == Op::ImportPreferCopy || op == Op::ImportPreferStore || op == Op::KeepOurs
        || op == Op::TakeTheirs;
}

// clang-format off
const Case Cases[] = {
    {"a change reaches a comment that holds the description", "s", AsStored, "s", Op::Change, "new", "new", false},
    {"a change reaches a file without a comment", "s", AsStored, nullptr, Op::Change, "new", "new", false},
    {"a change keeps a comment changed elsewhere", "s", AsStored, "theirs", Op::Change, "theirs", "new", true},
    {"a change reaches our own text still waiting for the mirror", "s", "w", "w", Op::Change, "new", "new", false},
    {"a change keeps a comment that differs from what we wrote", "s", "w", "theirs", Op::Change, "theirs", "new", true},
    {"a change keeps a comment where we wrote none", "s", NoneWritten, "theirs", Op::Change, "theirs", "new", true},
    {"a new description keeps another program's comment", nullptr, AsStored, "theirs", Op::Change, "theirs", "new", true},
    {"a new description reaches a file without a comment", nullptr, AsStored, nullptr, Op::Change, "new", "new", false},
    {"a delete takes our comment away", "s", AsStored, "s", Op::Delete, nullptr, nullptr, false},
    {"a delete keeps a comment changed elsewhere", "s", AsStored, "theirs", Op::Delete, "theirs", nullptr, true},
    {"a delete takes our waiting text away", "s", "w", "w", Op::Delete, nullptr, nullptr, false},
    {"a re-key takes our comment along", "s", AsStored, "s", Op::RekeyAway, nullptr, "s", false},
    {"a re-key leaves a comment changed elsewhere", "s", AsStored, "theirs", Op::RekeyAway, "theirs", "s", true},
    {"an export brings our waiting text up to date", "s", "w", "w", Op::Export, "s", "s", false},
    {"an export writes a file without a comment", "s", AsStored, nullptr, Op::Export, "s", "s", false},
    {"an export keeps a comment changed elsewhere", "s", AsStored, "theirs", Op::Export, "theirs", "s", true},
    {"an export with force writes over it", "s", AsStored, "theirs", Op::ExportForce, "s", "s", false},
    {"an import keeps both texts", "s", AsStored, "theirs", Op::Import, "theirs", "s", true},
    {"an import takes our waiting text for no conflict", "s", "w", "w", Op::Import, "w", "s", false},
    {"an import adds the comment of a path without a description", nullptr, AsStored, "theirs", Op::Import, "theirs",
        "theirs", false},
    {"an import that prefers the copy takes the comment's text", "s", AsStored, "theirs", Op::ImportPreferCopy,
        "theirs", "theirs", false},
    {"an import that prefers the store writes over the comment", "s", AsStored, "theirs", Op::ImportPreferStore, "s",
        "s", false},
    {"the next start brings a queued comment up to date", "s", "w", "w", Op::Resume, "s", "s", false},
    {"the next start finds the comment written before the kill", "s", "w", "s", Op::Resume, "s", "s", false},
    {"the next start keeps a queued comment changed elsewhere", "s", "w", "theirs", Op::Resume, "theirs", "s", true},
    {"the next start takes a deleted description's comment away", nullptr, "w", "w", Op::Resume, nullptr, nullptr,
        false},
    {"the next start keeps a deleted description's changed comment", nullptr, "w", "theirs", Op::Resume, "theirs",
        nullptr, true},
    {"keep ours writes the description over the comment", "s", AsStored, "theirs", Op::KeepOurs, "s", "s", false},
    {"keep ours of a deleted description takes the comment away", nullptr, "w", "theirs", Op::KeepOurs, nullptr,
        nullptr, false},
    {"take theirs makes the comment the description", "s", AsStored, "theirs", Op::TakeTheirs, "theirs", "theirs",
        false},
};
// clang-format on

std::optional<QString> textOf(const char* text)
{
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

class CopyRule : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        installCommentMirror();
    }
    void TearDown() override
    {
        flushCommentMirror(MirrorFlush::RecordAll);
        setDescriptionCommittedListener({});
        setDescriptionWriteWatch(nullptr);
        StoreFixture::TearDown();
    }
    static void writeRow(const QString& path, const std::optional<QString>& text)
    {
        Statement s(*dbDescriptions, R"(INSERT INTO Copies ("Path", "Copy", "Written") VALUES (?1, 0, ?2))");
        s.bind(1, path);
        if (text)
            s.bind(2, *text);
        else
            s.bindNull(2);
        s.step();
    }
    static void queue(const QString& path)
    {
        Statement s(*dbDescriptions, R"(INSERT INTO MirrorQueue ("Path") VALUES (?1))");
        s.bind(1, path);
        s.step();
    }
    static std::optional<QString> storedAt(const QString& path)
    {
        rsDescriptions->seek(path);
        if (rsDescriptions->noMatch())
            return std::nullopt;
        return rsDescriptions->text(TableCursor::Description);
    }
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
};

} // namespace

TEST_F(CopyRule, EveryCopyFollowsTheRule)
{
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        BW_SKIP_WITHOUT_COMMENTS(dir.path());
        const QString path = dir.filePath("f.txt");
        const QString moved = dir.filePath("moved.txt");
        QFile(path).open(QIODevice::WriteOnly);
        QFile(moved).open(QIODevice::WriteOnly);
        const QByteArray bytes = QFile::encodeName(path);

        // The state before, written past the mirror, as an earlier process left it.
        if (c.stored)
            insert({path, QString::fromUtf8(c.stored), "2020-01-02 00:00:00"});
        if (c.written != AsStored)
            writeRow(path, c.written == NoneWritten ? std::nullopt : textOf(c.written));
        if (c.op == Op::Resume)
            queue(path);
        if (c.comment)
            setfattr(bytes, c.comment);

        switch (c.op) {
        case Op::Change:
            store(path, "new");
            break;
        case Op::Delete:
            rsDescriptions->seek(path);
            rsDescriptions->deleteRecord();
            break;
        case Op::RekeyAway:
            rsDescriptions->seek(path);
            rsDescriptions->edit();
            rsDescriptions->setField(TableCursor::FileName, moved);
            rsDescriptions->update();
            break;
        case Op::Export:
        case Op::ExportForce:
            exportToComments(dir.path(), c.op == Op::ExportForce);
            break;
        case Op::Import:
            importFileComments(QFile::encodeName(dir.path()));
            break;
        case Op::ImportPreferCopy:
        case Op::ImportPreferStore:
            importFileComments(QFile::encodeName(dir.path()), nullptr, nullptr, {},
                c.op == Op::ImportPreferCopy ? PreferText::Copy : PreferText::Store);
            break;
        case Op::Resume:
            resumeCommentMirror();
            break;
        case Op::KeepOurs:
            resolveChangedCopy(path, textOf(c.stored));
            break;
        case Op::TakeTheirs:
            resolveChangedCopy(path, textOf(c.comment));
            break;
        }
        flushCommentMirror(MirrorFlush::RecordAll);

        const QByteArray comment = getfattr(bytes);
        EXPECT_EQ(comment, QByteArray(c.commentAfter));
        EXPECT_EQ(storedAt(c.op == Op::RekeyAway ? moved : path), textOf(c.storedAfter));
        if (c.op == Op::RekeyAway) {
            EXPECT_EQ(getfattr(QFile::encodeName(moved)), QByteArray(c.stored));
        }
        bool listed = false;
        for (const ChangedCopy& changed : changedElsewhere())
            listed = listed || (changed.path == path && changed.found == QString::fromUtf8(c.comment));
        EXPECT_EQ(listed, c.listedAfter);
        EXPECT_EQ(queuedCount(*dbDescriptions), 0) << "the queue is done with every path";

        // The rule itself, whatever the row expects: another program's text survives everything
        // but a choice, and the store's text survives everything but a change of its own.
        const char* w = c.written == AsStored ? c.stored : c.written == NoneWritten ? nullptr : c.written;
        const bool changedElsewhere
            = c.comment && !(w && qstrcmp(c.comment, w) == 0) && !(c.stored && qstrcmp(c.comment, c.stored) == 0);
        if (changedElsewhere && !isChoice(c.op)) {
            EXPECT_EQ(comment, QByteArray(c.comment)) << "overwritten without a choice";
        }
        if (c.stored && !isChoice(c.op) && c.op != Op::Change && c.op != Op::Delete) {
            EXPECT_EQ(storedAt(c.op == Op::RekeyAway ? moved : path), textOf(c.stored)) << "the store's text lost";
        }

        // The next case starts from an empty store.
        dbDescriptions->exec("DELETE FROM Descriptions; DELETE FROM Copies; DELETE FROM MirrorQueue");
    }
}
