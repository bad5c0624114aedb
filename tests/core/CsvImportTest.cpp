#include "exchange/CsvImport.h"
#include "AppError.h"
#include "exchange/CsvReader.h"
#include "exchange/CsvWriter.h"
#include "platform/FileOps.h"
#include "store/Database.h"
#include "store/Store.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreFixture.h"

#include <QFile>

#include <sqlite3.h>

#include <sys/stat.h>

using namespace bw;
using namespace bw::test;

namespace {
const QString Old = "2020-05-06 00:00:00";
const QByteArray Jan17 = "\"1/17/2000 3:04:05 PM\"";
const QString Jan17Stored = "2000-01-17 15:04:05";
} // namespace

class CsvImport : public StoreFixture {
protected:
    // Imports the bytes; returns the keys that `committed` was told of, in order.
    std::vector<QString> import(const QByteArray& bytes)
    {
        CsvReader reader{QByteArrayView(bytes)};
        std::vector<QString> keys;
        importDescriptions(reader, "test.csv", [&](const std::vector<ImportedDescription>& batch) {
            for (const ImportedDescription& d : batch)
                keys.push_back(d.key);
        });
        return keys;
    }
};

TEST_F(CsvImport, MergesCompleteRecordsAsTheTableSays)
{
    struct Case {
        const char* name;
        std::vector<Row> before;
        QByteArray file;
        std::vector<Row> after;
        std::vector<QString> told;
    } cases[] = {
        {"the old program's bare quotes read as always", {}, "\"/a/b.txt\",\"a \"quoted\" word\"," + Jan17 + "\r\n",
            {{"/a/b.txt", "a \"quoted\" word", Jan17Stored}}, {"/a/b.txt"}},
        {"empty, short, long and cut lines are skipped alone", {},
            "\r\n\"k1\",\"d1\"," + Jan17
                + "\r\n\"short\",\"x\"\r\n\"long\",\"x\",\"1/1/2000\",\"y\"\r\n\r\n\"k2\",\"d2\"," + Jan17
                + "\r\n\"cut\",\"d\",\"1/1/20",
            {{"k1", "d1", Jan17Stored}, {"k2", "d2", Jan17Stored}}, {"k1", "k2"}},
        {"a record with an empty field is skipped", {},
            "\"k1\",\"\"," + Jan17 + "\r\n\"\",\"d\"," + Jan17 + "\r\n\"k2\",\"d\",\"\"\r\n\"k3\",\"d3\"," + Jan17
                + "\r\n",
            {{"k3", "d3", Jan17Stored}}, {"k3"}},
        {"a name-wide key in other letter case updates and keeps its key", {{"A.txt", "old", Old}},
            "\"a.TXT\",\"new\",\"1/17/2000\"\r\n", {{"A.txt", "new", "2000-01-17 00:00:00"}}, {"A.txt"}},
        {"a Windows path in other letter case updates and keeps its key", {{"C:\\Docs\\A.txt", "old", Old}},
            "\"c:\\docs\\a.TXT\",\"new\",\"1/17/2000\"\r\n", {{"C:\\Docs\\A.txt", "new", "2000-01-17 00:00:00"}},
            {"C:\\Docs\\A.txt"}},
        {"a full path in other letter case is another file", {{"/Docs/A.txt", "old", Old}},
            "\"/docs/a.TXT\",\"new\",\"1/17/2000\"\r\n",
            {{"/Docs/A.txt", "old", Old}, {"/docs/a.TXT", "new", "2000-01-17 00:00:00"}}, {"/docs/a.TXT"}},
        {"Windows-1252", {}, "\"caf\xE9.txt\",\"\x80 \x93q\x94\"," + Jan17 + "\r\n",
            {{"café.txt", "€ “q”", Jan17Stored}}, {"café.txt"}},
        // One Windows-1252 line garbled the whole file: a known accented key got a wrong duplicate.
        {"one Windows-1252 line among UTF-8 ones", {{"/d/café.txt", "old", Old}},
            "\"/d/caf\xC3\xA9.txt\",\"cr\xC3\xA8me\"," + Jan17 + "\r\n\"/d/old.txt\",\"\x93q\x94\"," + Jan17 + "\r\n",
            {{"/d/café.txt", "crème", Jan17Stored}, {"/d/old.txt", "“q”", Jan17Stored}}, {"/d/café.txt", "/d/old.txt"}},
        {"byte-order mark", {}, "\xEF\xBB\xBF\"k\",\"d\"," + Jan17 + "\r\n", {{"k", "d", Jan17Stored}}, {"k"}},
        {"a line break inside a description", {}, "\"k\",\"one\r\ntwo\"," + Jan17 + "\r\n",
            {{"k", "one\r\ntwo", Jan17Stored}}, {"k"}},
        {"other date forms", {},
            "\"a\",\"d\",\"1/17/2000 3:04 PM\"\r\n\"b\",\"d\",\"2000-01-17 15:04:05\"\r\n\"c\",\"d\",\"1/17/00\"\r\n",
            {{"a", "d", "2000-01-17 15:04:00"}, {"b", "d", Jan17Stored}, {"c", "d", "2000-01-17 00:00:00"}},
            {"a", "b", "c"}},
        {"an empty file merges nothing", {{"k", "kept", Old}}, "", {{"k", "kept", Old}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbDescriptions->exec("DELETE FROM Descriptions");
        for (const Row& r : c.before)
            insert(r);
        EXPECT_EQ(import(c.file), c.told);
        EXPECT_EQ(rows(), c.after);
    }
}

TEST_F(CsvImport, FirstFailingRecordStopsAndKeepsWhatCameBefore)
{
    struct Case {
        const char* name;
        QByteArray failing;
        int number;
        QString text;
    } cases[] = {
        {"a text that is not a date", "\"k2\",\"d2\",\"not a date\"", ErrorNumber::TypeMismatch,
            "\"not a date\" in line 2 of test.csv is not a date."},
        {"a description the store refuses", "\"k2\",\"" + QByteArray(70000, 'x') + "\"," + Jan17,
            SQLITE_CONSTRAINT_CHECK, "(line 2 of test.csv)"},
        {"a NUL before a long tail", "\"k2\",\"d" + QByteArray(1, '\0') + QByteArray(70000, 'y') + "\"," + Jan17,
            SQLITE_CONSTRAINT_CHECK,
            "its description holds a NUL character (code 0), which no file name or "
            "description may hold. (line 2 of test.csv)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbDescriptions->exec("DELETE FROM Descriptions");
        insert({"k0", "old", Old});
        const QByteArray file = "\"k1\",\"d1\"," + Jan17 + "\r\n" + c.failing + "\r\n\"k3\",\"d3\"," + Jan17
            + "\r\n\"k0\",\"new\"," + Jan17 + "\r\n";
        CsvReader reader{QByteArrayView(file)};
        std::vector<QString> told;
        try {
            importDescriptions(reader, "test.csv", [&](const std::vector<ImportedDescription>& batch) {
                for (const ImportedDescription& d : batch)
                    told.push_back(d.key);
            });
            ADD_FAILURE() << "no error";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number, c.number);
            EXPECT_TRUE(e.text.contains(c.text)) << e.text.toStdString();
        }
        EXPECT_EQ(told, std::vector<QString>{"k1"});
        EXPECT_EQ(rows(), (std::vector<Row>{{"k0", "old", Old}, {"k1", "d1", Jan17Stored}}));
        // Nothing is left pending: the store takes writes from another connection and from us.
        EXPECT_FALSE(dbDescriptions->inTransaction());
        insertRow(DatabasePath, {"other", "d", Old});
        EXPECT_EQ(import("\"k3\",\"d3\"," + Jan17 + "\r\n"), std::vector<QString>{"k3"});
    }
}

// Dates were read in the importing user's order only: a file exported under day-first settings and
// imported under month-first ones got day and month swapped silently (5 March became 3 May) and then
// stopped part way, at the first day above 12. Every date is now read before anything is written.
TEST_F(CsvImport, DatesWrittenInAnotherOrderAreReadAsTheUserChooses)
{
    const QLocale US(QLocale::English, QLocale::UnitedStates), German(QLocale::German, QLocale::Germany);
    const QByteArray dayFirst = "\"k1\",\"d1\",\"5/3/2020\"\r\n\"k2\",\"d2\",\"25/3/2020 14:30:00\"\r\n"
                                "\"k3\",\"d3\",\"2021-01-02 03:04:05\"\r\n";
    const QString dayFirstQuestion
        = "The dates in test.csv are not all written in the form of your own regional settings, month/day/year "
          "(M/d/yyyy): \"25/3/2020 14:30:00\" on line 2 cannot be read that way. Every date of the file reads as "
          "day/month/year, which makes \"25/3/2020 14:30:00\" Wednesday, March 25, 2020.\r\r"
          "Read the dates of this file as day/month/year?\r\r"
          "Yes reads them as day/month/year. No reads them as month/day/year, and the import stops at line 2. "
          "Cancel imports nothing.";
    const QString notADate = "\"25/3/2020 14:30:00\" in line 2 of test.csv is not a date.";
    struct Case {
        const char* name;
        QLocale locale;
        QByteArray file;
        int answer; // 0: no question
        QString question;
        std::vector<Row> stored;
        QString error; // empty: none
    } cases[] = {
        {"day-first, read as day-first", US, dayFirst, Prompter::Yes, dayFirstQuestion,
            {{"k1", "d1", "2020-03-05 00:00:00"}, {"k2", "d2", "2020-03-25 14:30:00"},
                {"k3", "d3", "2021-01-02 03:04:05"}},
            ""},
        {"day-first, read in the user's form", US, dayFirst, Prompter::No, dayFirstQuestion,
            {{"k1", "d1", "2020-05-03 00:00:00"}}, notADate},
        {"day-first, cancelled", US, dayFirst, Prompter::Cancel, dayFirstQuestion, {}, ""},
        {"no order reads every date", US, dayFirst + "\"k4\",\"d4\",\"3/25/2020\"\r\n", 0, "",
            {{"k1", "d1", "2020-05-03 00:00:00"}}, notADate},
        {"the user's own form reads every date", US, "\"k1\",\"d1\",\"3/25/2020\"\r\n\"k2\",\"d2\",\"5/3/2020\"\r\n", 0,
            "", {{"k1", "d1", "2020-03-25 00:00:00"}, {"k2", "d2", "2020-05-03 00:00:00"}}, ""},
        {"month-first under day-first settings", German,
            "\"k1\",\"d1\",\"1/17/2000 3:04:05 PM\"\r\n\"k2\",\"d2\",\"2/3/2000\"\r\n", Prompter::Yes,
            "The dates in test.csv are not all written in the form of your own regional settings, day/month/year "
            "(dd.MM.yyyy): \"1/17/2000 3:04:05 PM\" on line 1",
            {{"k1", "d1", "2000-01-17 15:04:05"}, {"k2", "d2", "2000-02-03 00:00:00"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbDescriptions->exec("DELETE FROM Descriptions");
        QLocale::setDefault(c.locale);
        ScriptedPrompter prompter;
        if (c.answer)
            prompter.answer(c.answer);
        try {
            import(c.file);
            EXPECT_EQ(c.error, "");
        } catch (const AppError& e) {
            EXPECT_EQ(e.text, c.error);
        }
        QLocale::setDefault(US);
        ASSERT_EQ(prompter.calls().size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_TRUE(prompter.calls()[0].text.startsWith(c.question)) << prompter.calls()[0].text.toStdString();
            EXPECT_EQ(prompter.calls()[0].flags, Prompter::YesNoCancel | Prompter::IconQuestion);
            EXPECT_EQ(prompter.calls()[0].title, "Import Descriptions");
        }
        EXPECT_EQ(rows(), c.stored);
    }
}

// Import read whatever it was given: a named pipe blocked it for ever, /dev/zero grew it by about
// 1 GB a second until memory ran out, and a folder was "No such file or directory". It reads only
// a regular file of a size that fits in memory, and says plainly what else it was given.
TEST_F(CsvImport, OnlyARegularFileOfAReadableSizeIsRead)
{
    const QString fifo = folder() + "/pipe.csv";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = folder() + "/huge.csv";
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(MaxImportFileBytes + 1)); // sparse: nothing is written
    }
    struct Case {
        const char* name;
        QString path;
        int number; // 0: imported
        QString text;
    } cases[] = {
        {"missing", folder() + "/missing.csv", ENOENT,
            "Cannot import " + folder() + "/missing.csv: No such file or directory"},
        {"a folder", folder(), EISDIR, "Cannot import " + folder() + ": it is a folder, not a file."},
        {"a named pipe, which no one writes", fifo, EINVAL,
            "Cannot import " + fifo + ": it is a named pipe (FIFO), not a file."},
        {"a device without end", "/dev/zero", EINVAL, "Cannot import /dev/zero: it is a character device, not a file."},
        {"a file too large to read", huge, EFBIG,
            "Cannot import " + huge
                + ": the file holds 268,435,457 bytes, more than the 256 MiB (268,435,456 bytes) that can be read "
                  "into memory at once."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            importDescriptions(c.path, {});
            ADD_FAILURE() << "no error";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number, c.number);
            EXPECT_EQ(e.text, c.text);
        }
    }
    // The limit itself, on a small scale: a file of exactly the limit is read whole, and so is
    // a file that the system reports as empty (as in /proc).
    const QString small = folder() + "/small.csv";
    {
        QFile f(small);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0123456789");
    }
    EXPECT_EQ(readRegularFileOrThrow(QFile::encodeName(small), 10, "Cannot read"), "0123456789");
    EXPECT_THROW(readRegularFileOrThrow(QFile::encodeName(small), 9, "Cannot read"), AppError);
    EXPECT_TRUE(readRegularFileOrThrow("/proc/self/status", 1 << 20, "Cannot read").startsWith("Name:"));
    EXPECT_EQ(rows(), std::vector<Row>{});
}

// Export every stored description, empty the store, import the file: the same store comes back, in
// many batches.
TEST_F(CsvImport, ManyRecordsRoundTripThroughAFile)
{
    dbDescriptions->exec(R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
        INSERT INTO Descriptions SELECT '/home/ann/Docs/file ' || i || '.txt',
            'Description "' || i || '", with a comma' || char(13, 10) || 'and a second line',
            printf('2%03d-%02d-%02d %02d:%02d:%02d', i % 1000, i % 12 + 1, i % 28 + 1, i % 24, i % 60, (i * 7) % 60)
        FROM n)");
    const std::vector<Row> before = rows();
    std::vector<CsvRecord> records;
    for (const Row& r : before) {
        const QDateTime date = QDateTime::fromString(r.date.toString(), "yyyy-MM-dd HH:mm:ss");
        records.push_back({r.key, r.description.toString(), QLocale().toString(date, "M/d/yyyy h:mm:ss AP")});
    }
    const QString path = folder() + "/all.csv";
    writeCsvFile(path, records);
    dbDescriptions->exec("DELETE FROM Descriptions");
    size_t told = 0;
    importDescriptions(path, [&](const std::vector<ImportedDescription>& batch) { told += batch.size(); });
    EXPECT_EQ(told, before.size());
    EXPECT_EQ(rows(), before);
}
