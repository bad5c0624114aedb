// blurb run as a user runs it: the built executable in its own process, on real stores in
// temporary folders, every command with its main path, its errors and its exit status.
#include "Blurb.h"
#include "Harness.h"
#include "shell/DesktopFiles.h"
#include "shell/ShellVerbs.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

#include <pwd.h>
#include <unistd.h>

using namespace bw;
using namespace bw::test;

namespace {

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

// What plain output makes of a text: \n, \r, \t and \ escaped.
QByteArray escaped(const QString& text)
{
    QByteArray out;
    for (char c : text.toUtf8()) {
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QJsonObject jsonLine(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    return doc.object();
}

std::string text(const BlurbRun& run)
{
    return "exit " + std::to_string(run.exitCode) + "\nstdout: " + run.out.toStdString()
        + "\nstderr: " + run.err.toStdString();
}

class BlurbCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir().mkpath(storeFolder());
        QDir().mkpath(work());
    }
    QString storeFolder() const { return m_dir.filePath(QStringLiteral("store")); }
    QString storeFile() const { return storeFolder() + QStringLiteral("/Blurbase.mdb"); }
    // The working folder of every run; relative PATHs are keyed below it.
    QString work() const { return m_dir.filePath(QStringLiteral("work")); }
    QString key(const QString& relative) const { return work() + QLatin1Char('/') + relative; }

    BlurbRun blurb(const QByteArrayList& arguments, const QByteArray& input = {}) const
    {
        return runBlurb({storeFolder(), work(), input}, arguments);
    }
    void makeRows(const std::vector<Row>& rows) const { makeStore(storeFolder(), rows); }
    std::vector<Row> rows() const { return readRows(storeFile()); }

private:
    QTemporaryDir m_dir;
};

TEST_F(BlurbCommand, HostileTextsRoundTripThroughSetGetAndJson)
{
    struct Case {
        const char* name;
        QString text;
    } cases[] = {
        {"quotes", QStringLiteral("say \"hi\" and 'bye' \"\"")},
        {"commas", QStringLiteral("a, b,, c,")},
        {"line breaks", QStringLiteral("one\ntwo\r\nthree\rfour")},
        {"tabs", QStringLiteral("a\tb\t\tc")},
        {"control characters", QStringLiteral("bell\x07 escape\x1b[31m delete\x7f vertical\x0b")},
        {"backslashes", QStringLiteral("C:\\new\\table \\\\ end\\")},
        {"non-ASCII", QStringLiteral("Grüße – 日本語 😀 ﬁ")},
        {"blanks around", QStringLiteral("  padded  ")},
    };
    int n = 0;
    std::vector<Row> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray path = "file " + QByteArray::number(n++) + ".txt";
        BlurbRun set = blurb({"set", path, c.text.toUtf8()});
        ASSERT_EQ(set.exitCode, 0) << text(set);

        const BlurbRun plain = blurb({"get", path});
        EXPECT_EQ(plain.exitCode, 0) << text(plain);
        EXPECT_EQ(plain.out, escaped(c.text) + '\n');
        const BlurbRun nul = blurb({"get", "-0", path});
        EXPECT_EQ(nul.out, c.text.toUtf8() + '\0');
        const BlurbRun json = blurb({"get", "--json", path});
        const QJsonObject o = jsonLine(json.out);
        EXPECT_EQ(o["description"].toString(), c.text);
        EXPECT_EQ(o["key"].toString(), key(QString::fromUtf8(path)));
        EXPECT_EQ(o["record"].toString(), "path");
        EXPECT_EQ(o["date"].toString(), today());

        // The same text from standard input, as echo writes it: one final line break too many.
        const QByteArray piped = "piped " + path;
        set = blurb({"set", piped}, c.text.toUtf8() + '\n');
        ASSERT_EQ(set.exitCode, 0) << text(set);
        EXPECT_EQ(jsonLine(blurb({"get", "--json", piped}).out)["description"].toString(), c.text);
        expected.push_back({key(QString::fromUtf8(path)), c.text, today()});
        expected.push_back({key(QString::fromUtf8(piped)), c.text, today()});
    }
    // What the sqlite3 shell sees is the text itself, not its escaped form.
    std::sort(
        expected.begin(), expected.end(), [](const Row& a, const Row& b) { return a.key.toUtf8() < b.key.toUtf8(); });
    EXPECT_EQ(rows(), expected);
}

TEST_F(BlurbCommand, GetFindsThePathsOwnDescriptionFirstThenTheNameWideOne)
{
    makeRows({
        {key("a.txt"), "own text", "2024-03-01 00:00:00"},
        {"a.txt", "name-wide a", "2024-03-02 00:00:00"},
        {"b.txt", "every b", "2024-03-03 00:00:00"},
        {"C:\\Docs\\old.txt", "from Windows", "2024-03-04 00:00:00"},
        {key("empty.txt"), QVariant(), QVariant()},
    });
    struct Case {
        const char* name;
        QByteArrayList arguments;
        int exitCode;
        QByteArray out;
    } cases[] = {
        {"own record", {"get", "a.txt"}, 0, "own text\n"},
        {"name-wide record", {"get", "sub/b.txt"}, 0, "every b\n"},
        {"which record answered", {"get", "--which", "a.txt", "/elsewhere/a.txt"}, 0,
            "path\t" + key("a.txt").toUtf8() + "\town text\nname\ta.txt\tname-wide a\n"},
        {"cleaned path", {"get", "./sub/../a.txt/"}, 0, "own text\n"},
        {"absolute path", {"get", key("a.txt").toUtf8()}, 0, "own text\n"},
        // Another file, whose name the name-wide description covers.
        {"a path in other letter case", {"get", key("A.TXT").toUtf8()}, 0, "name-wide a\n"},
        {"nothing stored", {"get", "none.txt"}, 1, ""},
        {"one of several missing", {"get", "-l", "a.txt", "none.txt", "x/b.txt"}, 1,
            "a.txt\town text\nx/b.txt\tevery b\n"},
        {"exact key", {"get", "--key", "C:\\Docs\\old.txt"}, 0, "from Windows\n"},
        {"exact key is not a path", {"get", "--key", "sub/b.txt"}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlurbRun run = blurb(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << text(run);
        EXPECT_EQ(run.out, c.out);
    }
    // A record without its text is the describe mode's error, with its number.
    const BlurbRun missing = blurb({"get", "empty.txt"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains("holds no value")) << text(missing);
    EXPECT_TRUE(missing.err.contains("(error 94)")) << text(missing);
}

TEST_F(BlurbCommand, SetCreatesOrChangesAndKeysByNameAsTheDescribeModesYes)
{
    makeRows({
        {key("old.txt"), "old", "2020-01-02 03:04:05"},
        {"wide.txt", "every wide", "2021-01-01 00:00:00"},
        {key("move.txt"), "to be name-wide", "2022-02-02 00:00:00"},
        {key("both.txt"), "own both", "2023-01-01 00:00:00"},
        {"both.txt", "every both", "2023-01-02 00:00:00"},
    });
    struct Case {
        const char* name;
        QByteArrayList arguments;
    } cases[] = {
        {"new path record", {"set", "new.txt", "new"}},
        {"change keeps the date", {"set", "old.txt", "changed"}},
        {"own record beside a name-wide one", {"set", "wide.txt", "only this one"}},
        {"new name-wide record", {"set", "--name", "dir/every.txt", "all of them"}},
        {"name-wide record changed", {"set", "--name", "elsewhere/wide.txt", "every wide, changed"}},
        {"path record re-keyed to its name", {"set", "move.txt", "--name", "now name-wide"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlurbRun run = blurb(c.arguments);
        EXPECT_EQ(run.exitCode, 0) << text(run);
        EXPECT_EQ(run.out, "");
    }
    const std::vector<Row> expected{
        {key("both.txt"), "own both", "2023-01-01 00:00:00"},
        {key("new.txt"), "new", today()},
        {key("old.txt"), "changed", "2020-01-02 03:04:05"},
        {key("wide.txt"), "only this one", today()},
        {"both.txt", "every both", "2023-01-02 00:00:00"},
        {"every.txt", "all of them", today()},
        {"move.txt", "now name-wide", "2022-02-02 00:00:00"},
        {"wide.txt", "every wide, changed", "2021-01-01 00:00:00"},
    };
    EXPECT_EQ(rows(), expected);

    struct Refused {
        const char* name;
        QByteArrayList arguments;
        QByteArray input;
        const char* message;
    } refused[] = {
        {"re-key onto a stored name", {"set", "--name", "both.txt", "x"}, {}, "(error 3022)"},
        {"empty text", {"set", "both.txt", ""}, {}, "empty"},
        {"empty standard input", {"set", "both.txt"}, "\n", "empty"},
        {"text that is not UTF-8", {"set", "both.txt", "caf\xe9"}, {}, "UTF-8"},
        {"NUL in standard input", {"set", "both.txt", "-"}, QByteArray("a\0b", 3), "NUL"},
        {"endless standard input", {"set", "both.txt"}, QByteArray(300000, 'x'), "more than 262146 bytes"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        const BlurbRun run = blurb(c.arguments, c.input);
        EXPECT_EQ(run.exitCode, 2) << text(run);
        EXPECT_TRUE(run.err.contains(c.message)) << text(run);
    }
    EXPECT_EQ(rows(), expected);
}

TEST_F(BlurbCommand, SetEachDescribesManyPathsInOneTransaction)
{
    makeRows({
        {key("a.jpg"), "beach", "2020-01-02 03:04:05"},
        {"b.jpg", "every b", "2021-01-01 00:00:00"},
    });
    struct Case {
        const char* name;
        QByteArrayList arguments;
        QByteArray input;
    } cases[] = {
        {"set", {"set", "--each", "a.jpg", "b.jpg", "c.jpg", "--", "holiday"}, {}},
        {"append, the text from standard input", {"set", "--each", "--append", "a.jpg", "c.jpg", "-"}, "2024\n"},
        {"replace, with a text that looks like an option after --",
            {"set", "--each", "--replace", "2024", "c.jpg", "--", "-2025"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlurbRun run = blurb(c.arguments, c.input);
        EXPECT_EQ(run.exitCode, 0) << text(run);
    }
    const std::vector<Row> expected{
        {key("a.jpg"), "holiday 2024", "2020-01-02 03:04:05"},
        {key("b.jpg"), "holiday", today()},
        {key("c.jpg"), "holiday -2025", today()},
        {"b.jpg", "every b", "2021-01-01 00:00:00"},
    };
    EXPECT_EQ(rows(), expected);

    struct Refused {
        const char* name;
        QByteArrayList arguments;
        const char* message;
    } refused[] = {
        {"no path", {"set", "--each", "text"}, "at least one PATH"},
        {"with --name", {"set", "--each", "--name", "a.jpg", "t"}, "cannot be used together"},
        {"append without --each", {"set", "--append", "a.jpg", "t"}, "go with --each"},
        {"many paths without --each", {"set", "a.jpg", "b.jpg", "t"}, "too many operands"},
        {"one key too long: nothing written", {"set", "--each", "a.jpg", "/" + QByteArray(5000, 'k'), "x"},
            "longer than"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        const BlurbRun run = blurb(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << text(run);
        EXPECT_TRUE(run.err.contains(c.message)) << text(run);
    }
    EXPECT_EQ(rows(), expected);
}

TEST_F(BlurbCommand, RmDeletesTheRecordAsked)
{
    makeRows({
        {key("a.txt"), "own", "2024-01-01 00:00:00"},
        {"a.txt", "every a", "2024-01-01 00:00:00"},
        {key("b.txt"), "own b", "2024-01-01 00:00:00"},
        {"C:\\x.txt", "windows", "2024-01-01 00:00:00"},
    });
    BlurbRun run = blurb({"rm", "a.txt"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    run = blurb({"rm", "--name", "elsewhere/a.txt"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    run = blurb({"rm", "--key", "C:\\x.txt"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    // B.TXT is another file than b.txt: its description is not b.txt's.
    run = blurb({"rm", "none.txt", "B.TXT"});
    EXPECT_EQ(run.exitCode, 1) << text(run);
    EXPECT_TRUE(run.err.contains("none.txt")) << text(run);
    EXPECT_EQ(rows(), (std::vector<Row>{{key("b.txt"), "own b", "2024-01-01 00:00:00"}}));
    run = blurb({"rm", "b.txt"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_TRUE(rows().empty());
}

TEST_F(BlurbCommand, LsListsTheFolderOrEverythingBelowIt)
{
    makeRows({
        {key("a.txt"), "a", "2024-01-01 00:00:00"},
        {key("Sub/b.txt"), "b", "2024-01-02 00:00:00"},
        {key("sub/deep/c.txt"), "c", "2024-01-03 00:00:00"},
        {key("subway.txt"), "not in sub", "2024-01-04 00:00:00"},
        {"a.txt", "name-wide", "2024-01-05 00:00:00"},
    });
    auto line = [&](const QString& k, const char* date, const char* d) {
        return k.toUtf8() + '\t' + date + " 00:00:00\t" + d + '\n';
    };
    struct Case {
        const char* name;
        QByteArrayList arguments;
        int exitCode;
        QByteArray out;
    } cases[] = {
        {"working folder", {"ls"}, 0,
            line(key("a.txt"), "2024-01-01", "a") + line(key("subway.txt"), "2024-01-04", "not in sub")},
        // Sub and sub are two folders, as everywhere else that takes a folder.
        {"a folder by its exact name", {"ls", "Sub"}, 0, line(key("Sub/b.txt"), "2024-01-02", "b")},
        {"not the folder of another letter case", {"ls", "sub"}, 1, ""},
        {"below it too", {"ls", "-r", "sub/"}, 0, line(key("sub/deep/c.txt"), "2024-01-03", "c")},
        {"nothing there", {"ls", "empty"}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlurbRun run = blurb(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << text(run);
        EXPECT_EQ(run.out, c.out);
    }
    const BlurbRun root = blurb({"ls", "-r", "/", "--json"});
    EXPECT_EQ(root.out.count('\n'), 4) << text(root);
}

TEST_F(BlurbCommand, SearchMatchesAsTheBrowsersSearch)
{
    makeRows({
        {"/k/1", "apple and banana", "2024-01-01 00:00:00"},
        {"/k/2", "Banana split", "2024-01-01 00:00:00"},
        {"/k/3", "room 101, \"quoted\"", "2024-01-01 00:00:00"},
        {"/k/4", "it's a cat", "2024-01-01 00:00:00"},
        {"/k/5", " leading blank", "2024-01-01 00:00:00"},
        {"/k/6", QVariant(), "2024-01-01 00:00:00"},
    });
    struct Case {
        const char* name;
        QByteArrayList arguments;
        int exitCode;
        QByteArrayList keys;
    } cases[] = {
        {"every description", {"search"}, 0, {"/k/1", "/k/2", "/k/3", "/k/4", "/k/5"}},
        {"letter case aside", {"search", "BANANA"}, 0, {"/k/1", "/k/2"}},
        {"star", {"search", "p*b"}, 0, {"/k/1"}},
        {"question mark", {"search", "c?t"}, 0, {"/k/4"}},
        {"digits", {"search", "###"}, 0, {"/k/3"}},
        {"list", {"search", "[xyz]ool"}, 1, {}},
        {"range", {"search", "r[n-p]om"}, 0, {"/k/3"}},
        {"negated list", {"search", "s[!a]lit"}, 0, {"/k/2"}},
        {"quotes", {"search", "\"quoted\""}, 0, {"/k/3"}},
        {"single quote", {"search", "it's"}, 0, {"/k/4"}},
        {"blanks count", {"search", " leading"}, 0, {"/k/5"}},
        {"nothing", {"search", "zebra"}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlurbRun run = blurb(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << text(run);
        QByteArrayList keys;
        for (const QByteArray& l : run.out.split('\n'))
            if (!l.isEmpty())
                keys << l.left(l.indexOf('\t'));
        EXPECT_EQ(keys, c.keys) << text(run);
    }
    const BlurbRun bad = blurb({"search", "[z-a]"});
    EXPECT_EQ(bad.exitCode, 2) << text(bad);
    EXPECT_FALSE(bad.err.isEmpty());
}

TEST_F(BlurbCommand, ExportWritesTheBrowsersCsvAndImportBringsEveryTextBack)
{
    const std::vector<Row> hostile{
        {"/h/quote \"x\".txt", "say \"hi\", then go", "2024-01-17 15:04:05"},
        {"/h/lines.txt", "one\r\ntwo\nthree\tfour", "2024-02-01 00:00:00"},
        {"/h/ümlaut.txt", "Grüße, 日本語 😀 \x01\x1f", "2024-03-09 10:00:00"},
        {"name-wide.txt", "back\\slash", "2024-12-31 23:59:59"},
    };
    makeRows(hostile);
    const BlurbRun exported = blurb({"export"});
    ASSERT_EQ(exported.exitCode, 0) << text(exported);
    // The browser's form: every field quoted (a quote doubled), CR LF after each line, the date
    // as the list shows it under en_US.
    EXPECT_TRUE(
        exported.out.startsWith("\"/h/quote \"\"x\"\".txt\",\"say \"\"hi\"\", then go\",\"1/17/2024 3:04:05 PM\"\r\n"
                                "\"/h/lines.txt\",\"one\r\ntwo\nthree\tfour\",\"2/1/2024\"\r\n"))
        << exported.out.toStdString();
    EXPECT_TRUE(exported.out.endsWith("\"12/31/2024 11:59:59 PM\"\r\n"));

    const QString file = key("all.csv");
    ASSERT_EQ(blurb({"export", "all.csv"}).exitCode, 0);
    EXPECT_EQ(fileBytes(file), exported.out);

    // Into an empty store, through --store: every text and date comes back as it was.
    const QByteArray other = QFile::encodeName(key("other.mdb"));
    BlurbRun imported = blurb({"--store", other, "import", "all.csv"});
    ASSERT_EQ(imported.exitCode, 0) << text(imported);
    EXPECT_EQ(imported.out, "added 4\nchanged 0\n");
    std::vector<Row> expected = hostile;
    std::sort(
        expected.begin(), expected.end(), [](const Row& a, const Row& b) { return a.key.toUtf8() < b.key.toUtf8(); });
    EXPECT_EQ(readRows(key("other.mdb")), expected);

    // From standard input, again: every key is known now.
    imported = runBlurb({storeFolder(), work(), exported.out}, {"import", "--store=" + other, "-", "--json"});
    ASSERT_EQ(imported.exitCode, 0) << text(imported);
    EXPECT_EQ(jsonLine(imported.out)["changed"].toInt(), 4);

    const BlurbRun lines = blurb({"export", "--format", "jsonl"});
    ASSERT_EQ(lines.exitCode, 0) << text(lines);
    const QByteArrayList objects = lines.out.split('\n');
    ASSERT_EQ(objects.size(), 5);
    for (size_t i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject o = jsonLine(objects[qsizetype(i)]);
        EXPECT_EQ(o["key"].toString(), hostile[i].key);
        EXPECT_EQ(o["description"].toString(), hostile[i].description.toString());
        EXPECT_EQ(o["date"].toString(), hostile[i].date.toString());
    }
    const BlurbRun unknown = blurb({"export", "--format", "xml"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(fileBytes(file), exported.out) << "a refused export touched the file";
    const QByteArray storeBefore = fileBytes(storeFile());
    const BlurbRun onTheStore = blurb({"export", QFile::encodeName(storeFile())});
    EXPECT_EQ(onTheStore.exitCode, 2) << text(onTheStore);
    EXPECT_TRUE(onTheStore.err.contains("the store itself")) << text(onTheStore);
    EXPECT_EQ(fileBytes(storeFile()), storeBefore);
    const BlurbRun nowhere = blurb({"export", "no/such/folder/x.csv"});
    EXPECT_EQ(nowhere.exitCode, 2);
    EXPECT_TRUE(nowhere.err.contains("x.csv")) << text(nowhere);
}

// An export to /dev/stdout failed ("Cannot create"), since the export replaces its file through a
// temporary and a rename; into a device or a pipe it writes as into standard output.
TEST_F(BlurbCommand, ExportIntoADeviceWritesIntoIt)
{
    makeRows({{"/h/a.txt", "one", "2024-01-17 00:00:00"}});
    const BlurbRun run = blurb({"export", "/dev/stdout"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(run.out, "\"/h/a.txt\",\"one\",\"1/17/2024\"\r\n");
}

TEST_F(BlurbCommand, ImportCountsWithDryRunAndStopsAtTheFirstBadRecord)
{
    makeRows({{key("known.txt"), "before", "2020-01-01 00:00:00"}});
    const QByteArray csv = "\"" + key("known.txt").toUtf8()
        + "\",\"after\",\"1/2/2021\"\r\n"
          "\"/new/1\",\"one\",\"1/3/2021\"\r\n"
          "\"/new/1\",\"one again\",\"1/4/2021\"\r\n"
          "\"/new/2\",\"\",\"1/5/2021\"\r\n"
          "\"/new/3\",\"three\",\"1/6/2021\"\r\n";
    QFile file(key("in.csv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(csv);
    file.close();

    const QByteArray before = fileBytes(storeFile());
    BlurbRun run = blurb({"import", "--dry-run", "in.csv"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    // The record with an empty description is skipped, as the browser skips it, and counted.
    EXPECT_EQ(run.out, "added 2\nchanged 2\nskipped 1\n");
    EXPECT_EQ(fileBytes(storeFile()), before) << "a dry run wrote to the store";

    run = blurb({"import", "in.csv"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(run.out, "added 2\nchanged 2\nskipped 1\n");
    const std::vector<Row> merged{
        {"/new/1", "one again", "2021-01-04 00:00:00"},
        {"/new/3", "three", "2021-01-06 00:00:00"},
        {key("known.txt"), "after", "2021-01-02 00:00:00"},
    };
    EXPECT_EQ(rows(), merged);

    // A date that cannot be read stops the import at its line, after what came before it.
    file.open(QIODevice::WriteOnly);
    file.write("\"/late/1\",\"fine\",\"1/1/2022\"\r\n\"/late/2\",\"bad\",\"not a "
               "date\"\r\n\"/late/3\",\"x\",\"1/1/2022\"\r\n");
    file.close();
    const BlurbRun dry = blurb({"import", "-n", "in.csv"});
    EXPECT_EQ(dry.exitCode, 2) << text(dry);
    EXPECT_TRUE(dry.err.contains("line 2")) << text(dry);
    EXPECT_EQ(rows(), merged) << "a failed dry run wrote to the store";
    run = blurb({"import", "in.csv"});
    EXPECT_EQ(run.exitCode, 2) << text(run);
    EXPECT_TRUE(run.err.contains("line 2 of")) << text(run);
    EXPECT_TRUE(run.err.contains("(error 13)")) << text(run);
    EXPECT_EQ(run.out, "added 1\nchanged 0\n");
    EXPECT_EQ(rows().size(), merged.size() + 1);

    const BlurbRun missing = blurb({"import", "nowhere.csv"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains("nowhere.csv")) << text(missing);
}

// A file whose dates read only day-first under en_US: the import's question is printed with the
// answer blurb takes for it, the box's default, and the dates are read that way.
TEST_F(BlurbCommand, ImportSaysTheAnswerItGaveToTheDateQuestion)
{
    const QByteArray csv = "\"/d/1\",\"one\",\"31/1/2021\"\r\n\"/d/2\",\"two\",\"5/2/2021\"\r\n";
    const BlurbRun run = runBlurb({storeFolder(), work(), csv}, {"import", "-"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_TRUE(run.err.contains("31/1/2021")) << text(run);
    EXPECT_TRUE(run.err.contains(" blurb answers Yes\n")) << text(run);
    EXPECT_EQ(
        rows(), (std::vector<Row>{{"/d/1", "one", "2021-01-31 00:00:00"}, {"/d/2", "two", "2021-02-05 00:00:00"}}));
}

TEST_F(BlurbCommand, ADamagedStoreIsTheErrorOfEveryCommandAndKeepsItsBytes)
{
    QByteArray damaged = "SQLite format 3";
    damaged.append('\0');
    damaged.append(QByteArray(4080, '\x5a'));
    QFile file(storeFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();
    QFile csv(key("in.csv"));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("\"/a\",\"b\",\"1/1/2020\"\r\n");
    csv.close();
    const QByteArrayList commands[] = {
        {"get", "a"},
        {"set", "a", "text"},
        {"rm", "a"},
        {"ls"},
        {"search"},
        {"export"},
        {"import", "in.csv"},
        {"missing"},
        {"relink", "a", "b"},
        {"relink", "--auto"},
    };
    for (const QByteArrayList& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const BlurbRun run = blurb(command);
        EXPECT_EQ(run.exitCode, 2) << text(run);
        EXPECT_TRUE(run.err.startsWith("blurb: ")) << text(run);
        EXPECT_TRUE(run.err.contains(QFile::encodeName(storeFile()))) << text(run);
        EXPECT_EQ(run.err.count('\n'), 1) << text(run);
        EXPECT_EQ(fileBytes(storeFile()), damaged);
    }
    EXPECT_FALSE(QFile::exists(storeFile() + "-journal"));
}

TEST_F(BlurbCommand, TheStoreIsPickedAsTheProgramPicksIt)
{
    BlurbRun run = blurb({"where"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QFile::encodeName(storeFile()) + '\n');

    // Reading creates nothing; writing creates the store.
    run = blurb({"get", "a"});
    EXPECT_EQ(run.exitCode, 1) << text(run);
    EXPECT_FALSE(QFile::exists(storeFile()));
    EXPECT_EQ(blurb({"search"}).exitCode, 1);
    EXPECT_EQ(blurb({"export"}).out, "");
    ASSERT_EQ(blurb({"set", "a", "text"}).exitCode, 0);
    EXPECT_TRUE(QFile::exists(storeFile()));

    // A store named by --store must exist to be read, and is made to be written.
    run = blurb({"--store", "typo.mdb", "get", "a"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("typo.mdb")) << text(run);
    EXPECT_FALSE(QFile::exists(key("typo.mdb")));
    ASSERT_EQ(blurb({"set", "--store", "mine.mdb", "b", "mine"}).exitCode, 0);
    EXPECT_EQ(blurb({"get", "b", "--store", "mine.mdb"}).out, "mine\n");
    EXPECT_EQ(blurb({"--store", "mine.mdb", "where"}).out, QFile::encodeName(key("mine.mdb")) + '\n');
    EXPECT_EQ(blurb({"get", "b"}).exitCode, 1);

    // A foreign file is never taken for a store, nor written.
    QFile foreign(key("foreign.mdb"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("Standard Jet DB");
    foreign.close();
    run = blurb({"--store", "foreign.mdb", "set", "a", "b"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(fileBytes(key("foreign.mdb")), "Standard Jet DB");
}

// Two names that differ only in bytes that are not UTF-8 would share one key as text: such a name
// is refused, as the describe mode refuses it, and the error shows its bytes.
TEST_F(BlurbCommand, NamesThatAreNotUtf8AreRefusedWithTheirBytesShown)
{
    makeRows({{key("good.jpg"), "kept", "2024-01-01 00:00:00"}});
    const QByteArray name = "bad\xff.jpg";
    const QByteArrayList commands[] = {
        {"set", name, "text"},
        {"get", name},
        {"rm", name},
        {"ls", name},
        {"get", "--key", name},
        {"export", name},
        {"import", name},
        {"--store", name, "get", "a"},
    };
    for (const QByteArrayList& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const BlurbRun run = blurb(command);
        EXPECT_EQ(run.exitCode, 2) << text(run);
        EXPECT_TRUE(run.err.contains("bad\\xff.jpg")) << text(run);
        EXPECT_TRUE(run.err.contains("UTF-8")) << text(run);
    }
    EXPECT_EQ(rows(), (std::vector<Row>{{key("good.jpg"), "kept", "2024-01-01 00:00:00"}}));
    EXPECT_FALSE(QFile::exists(work() + "/bad\uFFFD.jpg"));
}

// Files moved with mv keep their inode: relink --auto finds them for certain, a moved folder is
// one re-key of everything below it, and nothing moves without being asked.
TEST_F(BlurbCommand, MissingListsMovedFilesAndRelinkRekeysThem)
{
    QDir().mkpath(key("folder/inner"));
    for (const char* file : {"moved.txt", "stays.txt", "gone.txt", "folder/inner/deep.txt"}) {
        QFile f(key(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    for (const char* path : {"moved.txt", "stays.txt", "gone.txt", "folder", "folder/inner/deep.txt"})
        ASSERT_EQ(blurb({"set", path, QByteArray("about ") + path}).exitCode, 0);
    ASSERT_EQ(blurb({"set", "--name", "x/every.txt", "name-wide"}).exitCode, 0);

    ASSERT_TRUE(QFile::rename(key("moved.txt"), key("moved-away.txt")));
    ASSERT_TRUE(QDir(work()).rename("folder", "renamed"));
    ASSERT_TRUE(QFile::remove(key("gone.txt")));

    BlurbRun run = blurb({"missing"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    QByteArrayList listed;
    for (const QByteArray& line : run.out.split('\n'))
        if (!line.isEmpty())
            listed << line.split('\t').mid(0, 2).join(' ');
    const QByteArray prefix = "missing " + QFile::encodeName(work()) + '/';
    EXPECT_EQ(listed,
        (QByteArrayList{
            prefix + "folder", prefix + "folder/inner/deep.txt", prefix + "gone.txt", prefix + "moved.txt"}));
    run = blurb({"missing", "--all", "--json"});
    EXPECT_EQ(run.out.count("\"status\":\"present\""), 1) << text(run);
    // A file that is gone for good would have the search walk the whole file system.
    ASSERT_EQ(blurb({"rm", "gone.txt"}).exitCode, 0);

    const std::vector<Row> before = rows();
    run = blurb({"relink", "--auto", "--dry-run"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_TRUE(run.out.contains("certain\twould relink\t" + QFile::encodeName(key("moved.txt")) + '\t'
        + QFile::encodeName(key("moved-away.txt")) + '\n'))
        << text(run);
    EXPECT_EQ(rows(), before);

    run = blurb({"relink", "--auto"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_TRUE(run.out.contains(
        "certain\trelinked\t" + QFile::encodeName(key("folder")) + '\t' + QFile::encodeName(key("renamed")) + '\n'))
        << text(run);
    EXPECT_EQ(blurb({"get", "moved-away.txt"}).out, "about moved.txt\n");
    EXPECT_EQ(blurb({"get", "renamed/inner/deep.txt"}).out, "about folder/inner/deep.txt\n");
    EXPECT_EQ(blurb({"missing"}).exitCode, 1);

    // By hand: a taken key changes nothing; a dry run counts; the re-key itself.
    QFile found(key("found.txt"));
    ASSERT_TRUE(found.open(QIODevice::WriteOnly));
    found.close();
    ASSERT_EQ(blurb({"set", "old.txt", "about old.txt"}).exitCode, 0);
    run = blurb({"relink", "old.txt", "stays.txt"});
    EXPECT_EQ(run.exitCode, 2) << text(run);
    EXPECT_TRUE(run.err.contains("(error 3022)")) << text(run);
    run = blurb({"relink", "--dry-run", "old.txt", "found.txt"});
    EXPECT_EQ(run.out, "would relink 1\n");
    EXPECT_EQ(blurb({"get", "old.txt"}).out, "about old.txt\n");
    run = blurb({"relink", "old.txt", "found.txt"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_EQ(blurb({"get", "found.txt"}).out, "about old.txt\n");
    EXPECT_EQ(blurb({"relink", "nothing.txt", "other.txt"}).exitCode, 1);
    EXPECT_EQ(blurb({"relink", "--auto"}).exitCode, 1) << "nothing is missing any more";
    // A folder into a folder of its own: refused as rename(2) refuses it, not as a taken key.
    ASSERT_EQ(blurb({"set", "renamed/inner", "the inner folder"}).exitCode, 0);
    run = blurb({"relink", "renamed", "renamed/inner"});
    EXPECT_EQ(run.exitCode, 2) << text(run);
    EXPECT_TRUE(run.err.contains("a folder cannot move into itself")) << text(run);
    EXPECT_EQ(blurb({"get", "renamed/inner"}).out, "the inner folder\n");

    for (const QByteArrayList& wrong : {QByteArrayList{"relink"}, QByteArrayList{"relink", "--auto", "a", "b"},
             QByteArrayList{"relink", "a", "b", "--likely"}}) {
        SCOPED_TRACE(wrong.join(' ').toStdString());
        EXPECT_EQ(blurb(wrong).exitCode, 2);
    }
}

// In a chroot the mount table lists none of the file systems that the paths inside it are on
// (here a tmpfs that is mounted outside the chroot's root): blurb still tells moved and deleted
// files from present ones by their device numbers, and finds where they went.
TEST_F(BlurbCommand, MissingAndRelinkWorkWhereTheMountTableListsNoneOfThePaths)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a chroot needs root";
    const QString jail = QDir(work()).filePath("jail");
    ASSERT_TRUE(QDir().mkpath(jail));
    const QString program = QFile::decodeName(blurbProgram());
    const QString programFolder = QFileInfo(program).absolutePath();
    const QString scriptPath = QDir(work()).filePath("run.sh");
    QFile script(scriptPath);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("export BLURBWISE_HOME=/home HOME=/home XDG_CONFIG_HOME=/home/config XDG_DATA_HOME=/home/data\n"
                 "blurb=\"$1\"\n"
                 "echo mounts: $(cut -d ' ' -f 5 /proc/self/mountinfo)\n"
                 "mkdir -p /data/a /data/b && for f in moved deleted here; do echo $f > /data/a/$f.txt; done\n"
                 "for f in moved deleted here; do \"$blurb\" set /data/a/$f.txt \"about $f\" || exit 3; done\n"
                 "mv /data/a/moved.txt /data/b/moved.txt && rm /data/a/deleted.txt\n"
                 "\"$blurb\" missing --all && \"$blurb\" relink --auto && \"$blurb\" missing --all\n");
    script.close();
    // A sanitized build reads the suppression files its options name before main: the chroot gets
    // copies of them at the same paths.
    QByteArrayList suppressionFiles;
    for (const char* options : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        constexpr QByteArrayView Prefix = "suppressions=";
        for (const QByteArray& option : qgetenv(options).split(':')) {
            if (option.startsWith(Prefix))
                suppressionFiles << option.mid(Prefix.size());
        }
    }
    // $0 the jail, $1 the program's folder, $2 the program, $3 the script, then the suppression files.
    const QString inside = QStringLiteral(
        R"(mount --make-rprivate / && mount -t tmpfs -o size=16m tmpfs "$0" && R="$0/root" )"
        R"(&& mkdir -p "$R/usr" "$R/proc" "$R/home" "$R/data" "$R$1" )"
        R"(&& ln -s usr/bin "$R/bin" && ln -s usr/lib "$R/lib" && ln -s usr/lib64 "$R/lib64" && cp "$3" "$R/run.sh" )"
        R"(&& (shift 3; for f; do mkdir -p "$R${f%/*}" && cp "$f" "$R$f" || exit 1; done) )"
        R"(&& mount --bind /usr "$R/usr" && mount -t proc proc "$R/proc" && mount --bind "$1" "$R$1" )"
        R"(&& exec /usr/sbin/chroot "$R" /bin/sh /run.sh "$2")");
    const BlurbRun run = runProgram("/usr/bin/unshare",
        QByteArrayList{"--mount", "/bin/sh", "-c", inside.toUtf8(), QFile::encodeName(jail),
            QFile::encodeName(programFolder), QFile::encodeName(program), QFile::encodeName(scriptPath)}
            + suppressionFiles,
        {storeFolder(), work(), {}});
    if (run.exitCode != 0 && !run.out.contains("mounts:"))
        GTEST_SKIP() << "this machine lets the test make no chroot: " << text(run);
    ASSERT_EQ(run.exitCode, 0) << text(run);
    const QByteArrayList lines = run.out.split('\n');
    ASSERT_GE(lines.size(), 8) << text(run);
    EXPECT_FALSE((lines[0] + ' ').contains(" / ")) << "the root is in the table: " << text(run);
    auto statusOf = [](const QByteArray& line) { return line.split('\t').mid(0, 2).join(' '); };
    EXPECT_EQ(statusOf(lines[1]), "missing /data/a/deleted.txt") << text(run);
    EXPECT_EQ(statusOf(lines[2]), "present /data/a/here.txt") << text(run);
    EXPECT_EQ(statusOf(lines[3]), "missing /data/a/moved.txt") << text(run);
    EXPECT_EQ(lines[4], "certain\trelinked\t/data/a/moved.txt\t/data/b/moved.txt") << text(run);
    EXPECT_EQ(statusOf(lines[7]), "present /data/b/moved.txt") << text(run);
}

TEST_F(BlurbCommand, UsageErrorsAndHelp)
{
    struct Case {
        const char* name;
        QByteArrayList arguments;
        const char* message;
    } cases[] = {
        {"no command", {}, "no command"},
        {"unknown command", {"frobnicate"}, "unknown command"},
        {"unknown option", {"get", "--fast", "a"}, "unknown option --fast"},
        {"unknown short option", {"ls", "-x"}, "unknown option -x"},
        {"missing operand", {"get"}, "missing operand"},
        {"too many operands", {"set", "a", "b", "c"}, "too many operands"},
        {"flag with a value", {"ls", "--recursive=yes"}, "takes no value"},
        {"option without its value", {"get", "a", "--store"}, "needs a value"},
        {"two output forms", {"ls", "--json", "-0"}, "cannot be used together"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlurbRun run = blurb(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << text(run);
        EXPECT_TRUE(run.err.contains(c.message)) << text(run);
        EXPECT_TRUE(run.out.isEmpty());
    }
    const BlurbRun version = blurb({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "blurb 1.0\n");
    const BlurbRun help = blurb({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* command : {"get", "set", "rm", "ls", "search", "export", "import", "missing", "relink", "where"})
        EXPECT_TRUE(help.out.contains(QByteArray("\n  ") + command + ' ')) << command;
    for (const QByteArrayList& arguments : {QByteArrayList{"get", "--help"}, QByteArrayList{"help", "get"}}) {
        const BlurbRun run = blurb(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.startsWith("Usage: blurb get [OPTION...] PATH...")) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("--which"));
    }
    EXPECT_FALSE(QFile::exists(storeFile()));
}

// blurb set from many processes at once, while another connection keeps taking the write lock:
// every write waits its turn within the busy timeout, so none fails and none is lost.
TEST_F(BlurbCommand, ConcurrentSetsBesideAWriterLoseNothing)
{
    makeRows(numberedRows(200));
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            execOnStore(storeFile(),
                QStringLiteral("BEGIN IMMEDIATE; UPDATE Descriptions SET \"Description\" = 'busy %1' "
                               "WHERE \"File Name\" = '/data/file 000000'; SELECT 1 FROM pragma_table_info('x'); "
                               "COMMIT;")
                    .arg(i)
                    .toUtf8()
                    .constData());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    constexpr int Writers = 16;
    std::vector<std::thread> sets;
    std::vector<BlurbRun> results(Writers);
    for (int i = 0; i < Writers; ++i)
        sets.emplace_back([&, i] {
            results[size_t(i)]
                = blurb({"set", "concurrent " + QByteArray::number(i), "writer " + QByteArray::number(i)});
        });
    for (std::thread& t : sets)
        t.join();
    stop = true;
    writer.join();
    for (int i = 0; i < Writers; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[size_t(i)].exitCode, 0) << text(results[size_t(i)]);
        EXPECT_EQ(blurb({"get", "concurrent " + QByteArray::number(i)}).out, "writer " + QByteArray::number(i) + '\n');
    }
    EXPECT_EQ(rows().size(), 200u + Writers);
    EXPECT_EQ(integrityCheck(storeFile()), "ok");
}

TEST(BlurbProgram, LoadsNoGuiModule)
{
    const BlurbRun run = runProgram(blurbProgram(), {"where"}, {}, {"LD_TRACE_LOADED_OBJECTS=1"});
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_TRUE(run.out.contains("libQt6Core")) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains("libQt6Gui")) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains("libQt6Widgets")) << run.out.toStdString();
}

TEST(BlurbwiseWithoutDisplay, SaysToUseBlurbInOneLineAndEndsWithOne)
{
    QTemporaryDir dir;
    for (const QByteArrayList& arguments : {QByteArrayList{}, QByteArrayList{"/some/file.txt"}}) {
        const BlurbRun run = runProgram(qgetenv("BLURBWISE_BIN"), arguments, {dir.path(), dir.path(), {}}, {},
            {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
        EXPECT_EQ(run.exitCode, 1) << text(run);
        EXPECT_EQ(run.err.count('\n'), 1) << text(run);
        EXPECT_TRUE(run.err.contains("blurb")) << text(run);
        EXPECT_FALSE(QFile::exists(dir.filePath("Blurbase.mdb")));
    }
}

// A display that DISPLAY or WAYLAND_DISPLAY named but that was not there ended the program with
// Qt's abort (status 134) and its advice to reinstall. It says so in its own one line, as when no
// display is named at all.
TEST(BlurbwiseWithoutDisplay, ADisplayThatIsNotThereIsSaidInOneLine)
{
    struct Case {
        const char* name;
        QByteArrayList environment;
        const char* named;
    } cases[] = {
        {"an X display", {"DISPLAY=:4321"}, "DISPLAY=:4321"},
        {"a Wayland display", {"WAYLAND_DISPLAY=nowhere-0"}, "WAYLAND_DISPLAY=nowhere-0"},
        {"Wayland asked for", {"WAYLAND_DISPLAY=nowhere-0", "QT_QPA_PLATFORM=wayland"}, "WAYLAND_DISPLAY=nowhere-0"},
    };
    QTemporaryDir dir;
    // As every session has one: without it, the Wayland client library (where Qt's Wayland plugin
    // is installed) prints a line of its own before Qt is asked.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlurbRun run = runProgram(qgetenv("BLURBWISE_BIN"), {}, {dir.path(), dir.path(), {}},
            c.environment + QByteArrayList{"XDG_RUNTIME_DIR=" + QFile::encodeName(runtime.path())},
            {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
        EXPECT_EQ(run.exitCode, 1) << text(run);
        EXPECT_EQ(run.err.count('\n'), 1) << text(run);
        EXPECT_TRUE(run.err.startsWith("blurbwise: cannot reach the display")) << text(run);
        EXPECT_TRUE(run.err.contains(c.named)) << text(run);
        EXPECT_FALSE(run.err.contains("einstall")) << text(run);
    }
}

// Without a display //UNINSTALL said to use blurb, which cannot remove the file managers' entries,
// and scripts/install --remove waits for them to be gone: over ssh there was no way out.
TEST(BlurbwiseWithoutDisplay, UninstallAsksOnTheTerminal)
{
    struct Case {
        const char* name;
        QByteArray answer;
        bool removed;
    } cases[] = {{"no", "n\n", false}, {"no answer", "", false}, {"yes, last: it leaves nothing behind", "y\n", true}};
    const QString program = QFile::decodeName(qgetenv("BLURBWISE_BIN"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterShellVerbs(program);
        std::vector<DesktopFile> entries = desktopFiles(program);
        ASSERT_FALSE(entries.empty());
        ASSERT_TRUE(QFile::exists(entries.front().path));
        QTemporaryDir dir;
        const BlurbRun run = runProgram(qgetenv("BLURBWISE_BIN"), {"//UNINSTALL"}, {dir.path(), dir.path(), c.answer},
            {}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
        EXPECT_EQ(run.exitCode, 0) << text(run);
        EXPECT_TRUE(run.err.contains("Are you sure you want to uninstall Blurbwise.")) << text(run);
        EXPECT_EQ(run.err.contains("Uninstall successful!"), c.removed) << text(run);
        for (const DesktopFile& entry : entries)
            EXPECT_EQ(QFile::exists(entry.path), !c.removed) << entry.path.toStdString();
    }
}

// The completion reads the commands and options from blurb's --help; this catches a change of
// that text's layout that would leave it with nothing to offer.
TEST(BlurbCompletion, OffersTheCommandsOptionsAndFormatsOfTheTable)
{
    struct Case {
        const char* name;
        const char* words;
        QByteArray offered;
    } cases[] = {
        {"commands", "blurb s", "set search sync"},
        {"after --store", "blurb --store x.mdb g", "get"},
        {"options of a command", "blurb ls --", "--recursive --null --json --store --help --verbose"},
        {"formats", "blurb export --format j", "jsonl"},
        {"the descript.ion format", "blurb import --format d", "descript.ion"},
        {"a setting's values", "blurb config mirror o", "on off"},
        {"help", "blurb help i", "import"},
    };
    const QByteArray folder = QFileInfo(QString::fromLocal8Bit(blurbProgram())).absolutePath().toLocal8Bit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray script = "PATH=" + folder
            + ":$PATH; source " BLURBWISE_SOURCE_DIR "/src/cli/blurb.bash-completion; COMP_WORDS=(" + c.words
            + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _blurb; echo \"${COMPREPLY[*]}\"";
        const BlurbRun run = runProgram("/bin/bash", {"-c", script}, {});
        EXPECT_EQ(run.exitCode, 0) << text(run);
        EXPECT_EQ(run.out, c.offered + '\n') << text(run);
    }
}

} // namespace

// With HOME unset, blurb where created /.local/share/blurbwise and would have put the store in
// the root folder. The home folder then comes from the password database, and a command that
// only reads creates nothing, wherever the store would go.
TEST(BlurbHome, AReadingCommandCreatesNothingAndAMissingHomeIsLookedUp)
{
    QTemporaryDir dir;
    const QByteArrayList noFolders{"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
    const QString passwordHome = QFile::decodeName(::getpwuid(::getuid())->pw_dir);
    // Only `where` runs with the password database's home, which is the real one: it composes the
    // path and looks at no file there.
    struct Case {
        const char* name;
        QByteArrayList environment;
        QString expectedFolder;
        bool alsoRead;
    } cases[] = {
        {"HOME unset", {}, passwordHome + "/.local/share/blurbwise", false},
        {"HOME relative", {"HOME=relative/home"}, passwordHome + "/.local/share/blurbwise", false},
        {"HOME in a new folder", {"HOME=" + QFile::encodeName(dir.filePath("home"))},
            dir.filePath("home/.local/share/blurbwise"), true},
    };
    QDir().mkpath(dir.filePath("home"));
    QDir().mkpath(dir.filePath("work"));
    const bool rootHadLocal = QFileInfo::exists("/.local");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlurbSetup setup{QString(), dir.filePath("work"), {}};
        const BlurbRun where = runProgram(blurbProgram(), {"where"}, setup, c.environment, noFolders);
        EXPECT_EQ(where.exitCode, 0) << where.err.toStdString();
        EXPECT_EQ(where.out, QFile::encodeName(c.expectedFolder + "/Blurbase.mdb") + "\n");
        if (c.alsoRead) {
            for (const QByteArrayList& reading : {QByteArrayList{"ls"}, QByteArrayList{"get", "/x"}}) {
                const BlurbRun read = runProgram(blurbProgram(), reading, setup, c.environment, noFolders);
                EXPECT_NE(read.exitCode, 2) << read.err.toStdString();
            }
        }
        EXPECT_EQ(
            QDir(dir.filePath("home")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList())
            << "a reading command made the store's folder";
        EXPECT_EQ(QDir(dir.filePath("work")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }
    if (!rootHadLocal) {
        EXPECT_FALSE(QFileInfo::exists("/.local"));
    }
}

// An import that failed before it merged anything printed "added 0" and "changed 0" as if it had
// run. Only the error is said.
TEST_F(BlurbCommand, AnImportThatFailsPrintsOnlyItsError)
{
    QFile bad(key("bad date.csv"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("\"/x/1\",\"text\",\"not a date\"\r\n");
    bad.close();
    QDir().mkpath(key("a folder"));
    struct Case {
        const char* name;
        QByteArrayList arguments;
    } cases[] = {
        {"a file that is not there", {"import", "nowhere.csv"}},
        {"a folder", {"import", "a folder"}},
        {"a date that cannot be read in the first record", {"import", "bad date.csv"}},
        {"the same as JSON", {"import", "--json", "bad date.csv"}},
        {"a folder that is not there, as descript.ion", {"import", "--format", "descript.ion", "nowhere"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlurbRun run = blurb(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << text(run);
        EXPECT_EQ(run.out, "") << text(run);
        EXPECT_TRUE(run.err.startsWith("blurb: ")) << text(run);
    }
    EXPECT_EQ(rows(), std::vector<Row>{});
}

// The end of a descript.ion import names what it did not store: lines for files that are not
// there, files that hold no text, names described differently by DESCRIPT.ION and descript.ion.
TEST_F(BlurbCommand, DescriptIonImportNamesWhatItDidNotStore)
{
    for (const char* name : {"a.txt", "b.txt"})
        QFile(key(name)).open(QIODevice::WriteOnly);
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(key(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("DESCRIPT.ION", "a.txt in capitals\rgone.txt not there\r");
    write("descript.ion", "a.txt in small letters\r\nb.txt b\r\n");
    QDir().mkpath(key("junk"));
    write("junk/descript.ion", QByteArray(500, '\0') + "x y\r\n");
    const BlurbRun run = blurb({"import", "--format", "descript.ion", "."});
    EXPECT_EQ(run.exitCode, 2) << text(run);
    EXPECT_EQ(run.out, "files 2\nadded 2\nchanged 0\nunchanged 0\nskipped 1\nconflicts 0\n") << text(run);
    EXPECT_TRUE(run.err.contains(QFile::encodeName(key("gone.txt")))) << text(run);
    EXPECT_TRUE(run.err.contains("\"a.txt\"")) << text(run);
    EXPECT_TRUE(run.err.contains(QFile::encodeName(key("junk/descript.ion")) + ": it holds no text")) << text(run);
    EXPECT_EQ(rows(),
        (std::vector<Row>{
            {key("a.txt"), "in capitals\nin small letters", QDate::currentDate().toString("yyyy-MM-dd") + " 00:00:00"},
            {key("b.txt"), "b", QDate::currentDate().toString("yyyy-MM-dd") + " 00:00:00"}}));
}
