#include "exchange/DescriptIonFolders.h"
#include "exchange/DescriptIon.h"
#include "store/Copies.h"
#include "store/Database.h"
#include "store/Store.h"
#include "support/StoreFixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace bw;
using namespace bw::test;

namespace {

void makeFile(const QString& path, const QByteArray& bytes = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString today()
{
    return QDate::currentDate().toString("yyyy-MM-dd") + " 00:00:00";
}

} // namespace

class DescriptIonFolders : public StoreFixture { };

// Export, then import into an empty store, gives the same descriptions back, byte for byte.
TEST_F(DescriptIonFolders, ExportThenImportGivesTheSameDescriptions)
{
    QTemporaryDir tree;
    const QString root = tree.path();
    const std::vector<std::pair<QString, QString>> described = {
        {"plain.txt", "one line"},
        {"with blank.txt", "a \"quoted\" word, a \\ backslash, a tab\there"},
        {QString::fromUtf8("ünï cødé.txt"), QString::fromUtf8("日本語 ✓")},
        {"sub/it's \"x\".txt", "first line\nsecond line\r\nthird \\n"},
        {"sub/deeper/nbsp.txt", QString::fromUtf8("no\u00A0break, trailing blank ")},
        {"sub", "a folder's own description"},
    };
    for (const auto& [name, text] : described) {
        if (name == "sub")
            continue;
        makeFile(root + "/" + name);
    }
    std::vector<Row> expected;
    for (const auto& [name, text] : described) {
        insert({root + "/" + name, text, "2019-03-04 00:00:00"});
        expected.push_back({root + "/" + name, text, today()});
    }
    insert({"plain.txt", "name-wide, not exported", "2019-03-04 00:00:00"});
    insert({root, "the exported folder's own line belongs to the folder above", "2019-03-04 00:00:00"});

    const DescriptIonExportResult out = exportDescriptIon(root);
    EXPECT_EQ(out.files, 3);
    EXPECT_EQ(out.entries, 6);
    EXPECT_TRUE(out.failures.isEmpty()) << out.failures.join("; ").toStdString();
    EXPECT_TRUE(fileBytes(root + "/descript.ion").startsWith("\xEF\xBB\xBFplain.txt one line\r\n"));

    CloseStore();
    QFile::remove(DatabasePath);
    CreateStore();
    OpenStore();
    const DescriptIonImportResult in = importDescriptIon(root);
    EXPECT_EQ(in.files, 3);
    EXPECT_EQ(in.added, 6);
    std::sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    EXPECT_EQ(rows(), expected);
}

TEST_F(DescriptIonFolders, ExportMergesIntoTheExistingFile)
{
    QTemporaryDir tree;
    const QString root = tree.path();
    makeFile(root + "/ours.txt");
    makeFile(root + "/upper.txt");
    makeFile(root + "/Both.txt");
    makeFile(root + "/both.txt");
    // A tool that wrote names in capitals: UPPER.TXT is upper.txt's line, since no file has that
    // name; Both.txt is a file of its own, so both.txt gets a line beside it.
    makeFile(root + "/DESCRIPT.ION",
        "theirs.txt kept as it was\x04"
        "DATA\x01\r\nours.txt old\x04\x7F"
        "extra\r\nUPPER.TXT old\r\nBoth.txt its own\r\n");
    insert({root + "/ours.txt", "new text", "2019-03-04 00:00:00"});
    insert({root + "/upper.txt", "upper", "2019-03-04 00:00:00"});
    insert({root + "/both.txt", "both", "2019-03-04 00:00:00"});
    insert({root + "/gone/x.txt", "its folder is not there", "2019-03-04 00:00:00"});
    insert({root + "/bad \" name.txt", "cannot be held", "2019-03-04 00:00:00"});
    // The lines of ours.txt and UPPER.TXT hold neither the description nor anything Blurbwise
    // wrote: another program's text, kept and listed until the export is forced.
    const DescriptIonExportResult kept = exportDescriptIon(root + "/");
    ASSERT_EQ(kept.changedElsewhere.size(), 2u);
    EXPECT_EQ(kept.changedElsewhere[0].path, root + "/ours.txt");
    EXPECT_EQ(kept.changedElsewhere[0].comment, "old");
    EXPECT_EQ(kept.changedElsewhere[1].path, root + "/upper.txt");
    EXPECT_EQ(kept.changedElsewhere[1].comment, "old");
    EXPECT_TRUE(fileBytes(root + "/DESCRIPT.ION").contains("ours.txt old"));
    const DescriptIonExportResult out = exportDescriptIon(root + "/", true);
    EXPECT_TRUE(out.changedElsewhere.empty());
    EXPECT_EQ(out.files, 1);
    EXPECT_EQ(out.cannotHold, QStringList{root + "/bad \" name.txt"});
    ASSERT_EQ(out.failures.size(), 1);
    EXPECT_TRUE(out.failures[0].startsWith("Cannot write " + root + "/gone/descript.ion"))
        << out.failures[0].toStdString();
    EXPECT_FALSE(QFile::exists(root + "/descript.ion")) << "the file's own letter case is kept";
    EXPECT_EQ(fileBytes(root + "/DESCRIPT.ION"),
        QByteArray("theirs.txt kept as it was\x04"
                   "DATA\x01\r\nours.txt new text\x04\x7F"
                   "extra\r\nUPPER.TXT upper\r\nBoth.txt its own\r\nboth.txt both\r\n"));
}

QByteArray utf16le(const QString& text)
{
    QByteArray out("\xFF\xFE");
    out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return out;
}

// The export rewrote every existing file as UTF-8 with a byte-order mark and CR LF, and matched
// lines by exact name only, so a line in capitals (as tools on FAT write them) escaped the rule of
// lines changed elsewhere and was overwritten. It keeps the file's form and reads names as the
// import does.
TEST_F(DescriptIonFolders, ExportKeepsTheFilesFormAndMatchesNamesAsTheImportDoes)
{
    struct Case {
        const char* name;
        QByteArray before; // the descript.ion; empty: none
        const char* alsoThere; // another file of the folder, or nullptr
        std::optional<QString> written; // what Blurbwise last wrote on f.txt's line, when it is known
        bool force;
        QString text; // f.txt's description
        QByteArray after;
        bool listed; // f.txt's line is named as changed elsewhere
    } cases[] = {
        {"a new file is UTF-8 with a byte-order mark and CR LF", {}, nullptr, {}, false, "new",
            "\xEF\xBB\xBF"
            "f.txt new\r\n",
            false},
        {"UTF-8 without a byte-order mark, LF", "other.txt theirs\n", nullptr, {}, false, "new",
            "other.txt theirs\nf.txt new\n", false},
        {"UTF-16 with CR LF", utf16le("other.txt theirs\r\n"), nullptr, {}, false, "new",
            utf16le("other.txt theirs\r\nf.txt new\r\n"), false},
        {"Windows-1252 with LF, another program's data kept", "other.txt \xC4rger\x04\x01 data\n", nullptr, {}, false,
            QString::fromUtf8("neu \xC3\xA9"), "other.txt \xC4rger\x04\x01 data\nf.txt neu \xE9\n", false},
        {"a line in capitals changed elsewhere is kept and named", "F.TXT theirs\r\n", nullptr, {}, false, "new",
            "F.TXT theirs\r\n", true},
        {"a line in capitals changed elsewhere is replaced when forced", "F.TXT theirs\r\n", nullptr, {}, true, "new",
            "F.TXT new\r\n", false},
        {"a line in capitals that holds what we wrote is replaced, not doubled", "F.TXT old\r\n", nullptr,
            QString("old"), false, "new", "F.TXT new\r\n", false},
        {"a line in capitals of a file of that name is that file's", "F.TXT theirs\r\n", "F.TXT", {}, false, "new",
            "F.TXT theirs\r\nf.txt new\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tree;
        const QString root = tree.path();
        makeFile(root + "/f.txt");
        if (c.alsoThere)
            makeFile(root + "/" + c.alsoThere);
        if (!c.before.isEmpty())
            makeFile(root + "/descript.ion", c.before);
        insert({root + "/f.txt", c.text, "2019-03-04 00:00:00"});
        if (c.written) {
            Statement& row
                = dbDescriptions->cached(R"(INSERT INTO Copies ("Path", "Copy", "Written") VALUES (?1, ?2, ?3))");
            StatementReset reset(row);
            row.bind(1, root + "/f.txt");
            row.bind(2, qint64(CopyKind::DescriptIonEntry));
            row.bind(3, *c.written);
            row.step();
        }

        const DescriptIonExportResult out = exportDescriptIon(root, c.force);
        EXPECT_TRUE(out.failures.isEmpty()) << out.failures.join("; ").toStdString();
        EXPECT_EQ(fileBytes(root + "/descript.ion"), c.after);
        EXPECT_EQ(out.changedElsewhere.size(), c.listed ? 1u : 0u);
        EXPECT_EQ(out.entries, c.listed ? 0 : 1);
        dbDescriptions->exec("DELETE FROM Descriptions; DELETE FROM Copies");
    }
}

// Hand-written files of other tools, and names matched by letter case only where that is certain.
TEST_F(DescriptIonFolders, ImportReadsOtherToolsFilesAndMatchesNames)
{
    QTemporaryDir tree;
    const QString root = tree.path();
    makeFile(root + "/Readme.TXT");
    makeFile(root + "/two/Same.txt");
    makeFile(root + "/two/SAME.txt");
    makeFile(root + "/two/x.txt");
    makeFile(
        root + "/descript.ion", "readme.txt Read me\\nfirst\x04\xC2\r\n\"missing file.txt\" describes nothing\r\n");
    makeFile(root + "/two/files.bbs", "same.txt   from files.bbs\r\n  second line\r\nx.txt files.bbs loses\r\n");
    makeFile(root + "/two/DESCRIPT.ION", "x.txt descript.ion wins\r\n");
    insert({root + "/two/x.txt", "descript.ion wins", "2019-03-04 00:00:00"});
    const DescriptIonImportResult in = importDescriptIon(root);
    EXPECT_EQ(in.files, 3);
    EXPECT_EQ(in.added, 1);
    EXPECT_EQ(in.changed, 0);
    EXPECT_EQ(in.unchanged, 1);
    // A name that no entry has, or two differ from only in letter case, is no path description:
    // stored, it would be a missing file from the start.
    EXPECT_EQ(in.namingNoEntry, (QStringList{root + "/missing file.txt", root + "/two/same.txt"}));
    EXPECT_EQ(rows(),
        (std::vector<Row>{{root + "/Readme.TXT", "Read me\nfirst", today()},
            {root + "/two/x.txt", "descript.ion wins", "2019-03-04 00:00:00"}}));
}

// The walk passes anything that is neither a folder nor a link: a named pipe called descript.ion
// blocked the import for ever, and the export that merges into the folder's file too.
TEST_F(DescriptIonFolders, ANamedPipeInTheFilesPlaceIsNamedNotRead)
{
    QTemporaryDir tree;
    const QString root = tree.path();
    makeFile(root + "/a.txt");
    makeFile(root + "/files.bbs", "a.txt from files.bbs\r\n");
    const QString pipe = root + "/descript.ion";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString refused = "Cannot read " + pipe + ": it is a named pipe (FIFO), not a file.";

    const DescriptIonImportResult in = importDescriptIon(root);
    EXPECT_EQ(in.failures, QStringList{refused});
    EXPECT_EQ(in.files, 1);
    EXPECT_EQ(rows(), (std::vector<Row>{{root + "/a.txt", "from files.bbs", today()}}));

    const DescriptIonExportResult out = exportDescriptIon(root);
    EXPECT_EQ(out.failures, QStringList{refused});
    EXPECT_EQ(out.files, 0);
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A descript.ion that is a link was written through: the export rewrote the file it pointed to,
// anywhere, or created it. It is named and left alone, and so is what it points to.
TEST_F(DescriptIonFolders, ALinkInTheFilesPlaceIsNamedNotWrittenThrough)
{
    struct Case {
        const char* name;
        bool targetExists;
    } cases[] = {{"a link to a file elsewhere", true}, {"a link to nothing yet", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tree, elsewhere;
        const QString root = tree.path();
        const QString target = elsewhere.filePath("precious.txt");
        if (c.targetExists)
            makeFile(target, "precious\n");
        const QString link = root + "/descript.ion";
        ASSERT_TRUE(QFile::link(target, link));
        makeFile(root + "/a.txt");
        insert({root + "/a.txt", "ours", "2019-03-04 00:00:00"});

        const DescriptIonExportResult out = exportDescriptIon(root);
        EXPECT_EQ(out.files, 0);
        EXPECT_EQ(out.failures,
            QStringList{"Cannot write " + link + ": it is a symbolic link, and only a file of its own is written."});
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
        if (c.targetExists)
            EXPECT_EQ(fileBytes(target), QByteArray("precious\n"));
        else
            EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// One line that no description may hold ended the whole import, and nothing of any folder was
// imported. It is named and passed over.
TEST_F(DescriptIonFolders, ALineThatNoDescriptionMayHoldIsNamedAndPassedOver)
{
    QTemporaryDir tree;
    const QString root = tree.path();
    for (const char* name : {"a", "nul", "long", "sub/c"})
        makeFile(root + "/" + name);
    makeFile(root + "/descript.ion",
        QByteArray("a first\r\nnul has") + '\0' + "a NUL\r\nlong " + QByteArray(70000, 'x') + "\r\n");
    makeFile(root + "/sub/descript.ion", "c in a folder below\r\n");
    const DescriptIonImportResult in = importDescriptIon(root);
    EXPECT_EQ(in.added, 2);
    ASSERT_EQ(in.failures.size(), 2) << in.failures.join("; ").toStdString();
    EXPECT_TRUE(in.failures[0].contains(root + "/nul")) << in.failures[0].toStdString();
    EXPECT_TRUE(in.failures[1].contains(root + "/long")) << in.failures[1].toStdString();
    EXPECT_EQ(
        rows(), (std::vector<Row>{{root + "/a", "first", today()}, {root + "/sub/c", "in a folder below", today()}}));
}

// A line naming "../victim.txt" described, under a key with "..", a file outside the folder, and
// the mirror wrote that file's comment: a descript.ion from a download reached any file.
TEST_F(DescriptIonFolders, ALineThatNamesAnotherFolderIsNamedAndPassedOver)
{
    QTemporaryDir tree;
    const QString root = tree.path() + "/in";
    makeFile(tree.path() + "/victim.txt");
    makeFile(root + "/a");
    makeFile(root + "/sub/x");
    makeFile(root + "/descript.ion", "../victim.txt planted\r\nsub/x through\r\n.. up\r\na its own\r\n");
    const DescriptIonImportResult in = importDescriptIon(root);
    EXPECT_EQ(in.added, 1);
    EXPECT_EQ(in.failures.size(), 3) << in.failures.join("; ").toStdString();
    EXPECT_EQ(rows(), (std::vector<Row>{{root + "/a", "its own", today()}}));
}

// 200 KB of random bytes as descript.ion added 186 descriptions keyed by random bytes. The file
// is named and skipped whole, by the import and by the export that would merge into it; the
// folder's other file is still read.
TEST_F(DescriptIonFolders, AFileThatHoldsNoTextIsNamedAndSkippedWhole)
{
    QTemporaryDir tree;
    const QString root = tree.path();
    makeFile(root + "/a.txt");
    QByteArray garbage(200000, Qt::Uninitialized);
    quint32 state = 99;
    for (char& c : garbage) {
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    // Lines of names that exist, too, so that only the file's content can tell.
    garbage += "\r\na.txt planted\r\n";
    makeFile(root + "/descript.ion", garbage);
    makeFile(root + "/files.bbs", "a.txt from files.bbs\r\n");
    const DescriptIonImportResult in = importDescriptIon(root);
    ASSERT_EQ(in.failures.size(), 1);
    EXPECT_TRUE(in.failures[0].contains(root + "/descript.ion")) << in.failures[0].toStdString();
    EXPECT_TRUE(in.failures[0].contains("holds no text")) << in.failures[0].toStdString();
    EXPECT_EQ(in.files, 1);
    EXPECT_EQ(rows(), (std::vector<Row>{{root + "/a.txt", "from files.bbs", today()}}));

    const DescriptIonExportResult out = exportDescriptIon(root);
    EXPECT_EQ(out.files, 0);
    ASSERT_EQ(out.failures.size(), 1);
    EXPECT_TRUE(out.failures[0].contains(root + "/descript.ion")) << out.failures[0].toStdString();
    EXPECT_EQ(fileBytes(root + "/descript.ion"), garbage);
}

// A folder holding both DESCRIPT.ION and descript.ion: one silently won. Both are read; a name
// they describe differently keeps both texts and is named.
TEST_F(DescriptIonFolders, TwoDescriptIonFilesOfOneFolderAreBothRead)
{
    QTemporaryDir tree;
    const QString root = tree.path();
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        makeFile(root + "/" + name);
    makeFile(root + "/DESCRIPT.ION", "a.txt only in capitals\r\nb.txt the same in both\r\nc.txt said in capitals\r\n");
    makeFile(
        root + "/descript.ion", "b.txt the same in both\r\nc.txt said in small letters\r\nd.txt only in small\r\n");
    const DescriptIonImportResult in = importDescriptIon(root);
    EXPECT_EQ(in.files, 2);
    EXPECT_EQ(in.added, 4);
    EXPECT_TRUE(in.failures.isEmpty()) << in.failures.join("; ").toStdString();
    ASSERT_EQ(in.conflicts.size(), 1);
    EXPECT_TRUE(in.conflicts[0].contains("\"c.txt\"")) << in.conflicts[0].toStdString();
    EXPECT_TRUE(in.conflicts[0].contains("DESCRIPT.ION and descript.ion")) << in.conflicts[0].toStdString();
    EXPECT_EQ(rows(),
        (std::vector<Row>{{root + "/a.txt", "only in capitals", today()},
            {root + "/b.txt", "the same in both", today()},
            {root + "/c.txt", "said in capitals\nsaid in small letters", today()},
            {root + "/d.txt", "only in small", today()}}));
    // Read again, nothing changes and nothing more is said to differ than before.
    const DescriptIonImportResult again = importDescriptIon(root);
    EXPECT_EQ(again.unchanged, 4);
    EXPECT_EQ(again.conflicts.size(), 1);
}
