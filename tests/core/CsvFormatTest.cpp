#include "AppError.h"
#include "exchange/CsvReader.h"
#include "exchange/CsvWriter.h"
#include "support/PythonCsv.h"
#include "support/StoreFixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace bw;

namespace {

struct Read {
    std::vector<QString> fields;
    int count;
    bool operator==(const Read&) const = default;
};

void PrintTo(const Read& r, std::ostream* os)
{
    *os << r.count << ":";
    for (const QString& f : r.fields)
        *os << " [" << f.toStdString() << "]";
}

std::vector<Read> readAll(QByteArrayView bytes)
{
    CsvReader reader(bytes);
    std::vector<Read> out;
    CsvReader::Record r;
    while (reader.next(r))
        out.push_back({{r.fields.begin(), r.fields.end()}, r.fieldCount});
    return out;
}

QByteArray written(const std::vector<CsvRecord>& records)
{
    QByteArray out;
    for (const CsvRecord& r : records)
        CsvWriter::appendRecord(out, r);
    return out;
}

// Texts that a naive writer or reader gets wrong.
const std::vector<CsvRecord> Awkward = {
    {"/home/ann/a, b.txt", "commas, inside, fields", "1/17/2000 3:04:05 PM"},
    {"quote\"in key", "she said \"hi\"", "\""},
    {"\"", "\"\"", "\"leading and trailing\""},
    {"x\" ,y", "a quote, blanks and a comma: \" ,", "ends with a quote\""},
    {"line\r\nbreak", "first\nsecond\rthird\r\n", "\r\n"},
    {"  blanks at both ends  ", "\tand tabs\t", " "},
    {"/home/zoë/Ünïcödé €.txt", "日本語の説明 — ✓ 🙂", "17.01.2000 15:04:05"},
    {"", "empty key", ""},
};

} // namespace

TEST(CsvWriter, WritesQuotedFieldsAndCrLf)
{
    EXPECT_EQ(written({{"a", "b", "c"}, {"", "say \"hi\"", "x,y"}}),
        QByteArray("\"a\",\"b\",\"c\"\r\n\"\",\"say \"\"hi\"\"\",\"x,y\"\r\n"));
    EXPECT_EQ(written({{"é", "€", "\n"}}), QByteArray("\"\xC3\xA9\",\"\xE2\x82\xAC\",\"\n\"\r\n"));
}

TEST(CsvReader, ReadsFieldsAsTheTableSays)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        std::vector<Read> expected;
    } cases[] = {
        {"our own lines", "\"a\",\"b\",\"c\"\r\n\"d\",\"e\",\"f\"\r\n", {{{"a", "b", "c"}, 3}, {{"d", "e", "f"}, 3}}},
        {"doubled quotes", "\"say \"\"hi\"\"\",\"\"\"\",\"x\"\"\"\r\n", {{{"say \"hi\"", "\"", "x\""}, 3}}},
        {"old program's bare quotes", "\"a \"quoted\" word\",\"5\" disk\",\"1/2/2000\"\r\n",
            {{{"a \"quoted\" word", "5\" disk", "1/2/2000"}, 3}}},
        {"commas inside quotes", "\"a,b\",\",\",\",,\"\r\n", {{{"a,b", ",", ",,"}, 3}}},
        {"line break inside quotes", "\"a\",\"one\r\ntwo\nthree\",\"c\"\r\n\"d\",\"e\",\"f\"",
            {{{"a", "one\r\ntwo\nthree", "c"}, 3}, {{"d", "e", "f"}, 3}}},
        {"blanks around fields", "  \"a\" , \"b\"\t,\t\"c\"  \r\n", {{{"a", "b", "c"}, 3}}},
        {"blanks inside quotes kept", "\" a \",\"\tb\",\"c \"\r\n", {{{" a ", "\tb", "c "}, 3}}},
        {"unquoted fields", "a, b c ,c\r\n", {{{"a", "b c", "c"}, 3}}},
        {"empty lines skipped", "\r\n\n\"a\",\"b\",\"c\"\r\n\r\n\r\n\"d\",\"e\",\"f\"\r\n",
            {{{"a", "b", "c"}, 3}, {{"d", "e", "f"}, 3}}},
        {"short line is one record", "\"a\",\"b\"\r\n\"d\",\"e\",\"f\"\r\n",
            {{{"a", "b", ""}, 2}, {{"d", "e", "f"}, 3}}},
        {"long line is one record", "\"a\",\"b\",\"c\",\"x\"\r\n\"d\",\"e\",\"f\"\r\n",
            {{{"a", "b", "c"}, 4}, {{"d", "e", "f"}, 3}}},
        {"trailing comma is a fourth field", "a,b,c,\r\n", {{{"a", "b", "c"}, 4}}},
        {"cut inside a quoted field", "\"a\",\"b\",\"c\"\r\n\"d\",\"e\",\"f",
            {{{"a", "b", "c"}, 3}, {{"d", "e", ""}, 3}}},
        {"cut after a comma", "\"a\",\"b\",", {{{"a", "b", ""}, 3}}},
        {"no line end at the end", "\"a\",\"b\",\"c\"", {{{"a", "b", "c"}, 3}}},
        {"LF and lone CR line ends", "a,b,c\nd,e,f\rg,h,i",
            {{{"a", "b", "c"}, 3}, {{"d", "e", "f"}, 3}, {{"g", "h", "i"}, 3}}},
        {"empty fields", "\"\",\"\",\"\"\r\n,,\r\n", {{{"", "", ""}, 3}, {{"", "", ""}, 3}}},
        {"blank line is a short record", "   \r\n", {{{"", "", ""}, 1}}},
        {"empty file", "", {}},
        {"byte-order mark", "\xEF\xBB\xBF\"a\",\"b\",\"c\"\r\n", {{{"a", "b", "c"}, 3}}},
        {"UTF-8", "\"caf\xC3\xA9\",\"\xE2\x82\xAC\",\"c\"\r\n", {{{"café", "€", "c"}, 3}}},
        {"Windows-1252", "\"caf\xE9\",\"\x80 \x93quoted\x94 \x85\",\"\x81\"\r\n",
            {{{"café", "€ “quoted” …", QString(QChar(0x81))}, 3}}},
        // One Windows-1252 line used to make the whole file read as Windows-1252.
        {"one Windows-1252 line among UTF-8 lines",
            "\"caf\xC3\xA9\",\"\xE2\x82\xAC\",\"c\"\r\n\"na\xEFve\",\"\x80\",\"c\"\r\n\"stra\xC3\x9F"
            "e\",\"x\",\"c\"\rlast,\xC3\xA9,\xE9\n",
            {{{"café", "€", "c"}, 3}, {{"naïve", "€", "c"}, 3}, {{"straße", "x", "c"}, 3},
                {{"last", "\u00C3\u00A9", "é"}, 3}}},
        {"cut UTF-8 sequence means Windows-1252", "\"a\",\"b\",\"\xC3", {{{"a", "b", ""}, 3}}},
        {"NUL inside a field", QByteArray("\"a\0b\",\"b\",\"c\"", 13),
            {{{QString("a") + QChar(0) + "b", "b", "c"}, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readAll(c.bytes), c.expected);
    }
}

TEST(CsvReader, CompleteOnlyWithThreeNonEmptyFields)
{
    CsvReader reader(QByteArrayView("a,b,c\r\na,,c\r\na,b\r\na,b,c,d\r\n\"a\",\"b\",\"c"));
    std::vector<bool> complete;
    CsvReader::Record r;
    while (reader.next(r))
        complete.push_back(r.complete());
    EXPECT_EQ(complete, (std::vector<bool>{true, false, false, false, false}));
}

TEST(CsvReader, LineNumbersCountEveryLineEnd)
{
    CsvReader reader(QByteArrayView("a,b,c\r\n\r\n\"x\ny\",b,c\r\nlast,b,c"));
    std::vector<int> lines;
    CsvReader::Record r;
    while (reader.next(r))
        lines.push_back(reader.lineAt(r.offset));
    EXPECT_EQ(lines, (std::vector<int>{1, 3, 5}));
}

TEST(CsvRoundTrip, EveryTextComesBackByteForByte)
{
    std::vector<CsvRecord> records = Awkward;
    // And a few thousand random texts made of the characters that matter.
    const QString alphabet = QStringLiteral("\",\r\n \ta\u00e9\u20ac;'\\");
    QRandomGenerator random(7);
    for (int i = 0; i < 3000; ++i) {
        CsvRecord r;
        for (QString& f : r) {
            const int length = random.bounded(8);
            for (int k = 0; k < length; ++k)
                f += alphabet[random.bounded(int(alphabet.size()))];
        }
        records.push_back(r);
    }
    std::vector<Read> expected;
    for (const CsvRecord& r : records)
        expected.push_back({{r.begin(), r.end()}, 3});
    EXPECT_EQ(readAll(written(records)), expected);
}

TEST(CsvRoundTrip, PythonCsvReadsWhatWeWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("peer.csv");
    writeCsvFile(path, Awkward);
    const std::vector<QStringList> rows = test::pythonCsvRows(path);
    ASSERT_EQ(rows.size(), Awkward.size());
    for (size_t i = 0; i < Awkward.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 3) << i;
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(rows[i][f], Awkward[i][f]) << i << "/" << f;
    }
}

TEST(CsvWriteFile, ReplacesWholeOrLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(1000, 'x'));
    }
    writeCsvFile(path, {{"a", "b", "c"}});
    EXPECT_EQ(test::fileBytes(path), QByteArray("\"a\",\"b\",\"c\"\r\n"));

    // A write that fails half way (the file-size limit stands in for a full disk, and binds root
    // too): the error names the file, the old file is intact and no temporary file is left.
    std::vector<CsvRecord> big(1000, CsvRecord{"key", QString(100, 'd'), "date"});
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    try {
        writeCsvFile(path, big);
        ADD_FAILURE() << "the write did not fail";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number, EFBIG) << e.text.toStdString();
        EXPECT_TRUE(e.text.contains(path)) << e.text.toStdString();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(test::fileBytes(path), QByteArray("\"a\",\"b\",\"c\"\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.csv"});

    // A folder that does not exist.
    EXPECT_THROW(writeCsvFile(dir.filePath("missing/out.csv"), big), AppError);
}

// An export into a named pipe (or a device: /dev/stdout, /dev/null) replaced it with a regular
// file, so the program reading the pipe got nothing, and as root /dev/null itself was replaced.
TEST(CsvWriteFile, APipeInTheFilesPlaceIsWrittenIntoAndStaysAPipe)
{
    QTemporaryDir dir;
    const QByteArray pipe = QFile::encodeName(dir.filePath("pipe.csv"));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    // Opened without waiting, so that nothing hangs should the pipe be replaced.
    const int fd = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::atomic<bool> done = false;
    std::thread writer([&] {
        try {
            writeCsvFile(QFile::decodeName(pipe), {{"a", "b", "c"}});
        } catch (const AppError& e) {
            ADD_FAILURE() << e.text.toStdString();
        }
        done = true;
    });
    QByteArray got;
    auto drain = [&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            got.append(buffer, n);
    };
    while (!done) {
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    writer.join();
    drain();
    ::close(fd);
    EXPECT_EQ(got, QByteArray("\"a\",\"b\",\"c\"\r\n"));
    struct stat st;
    ASSERT_EQ(::lstat(pipe.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";

    // With nobody reading it, the export would wait for ever.
    try {
        writeCsvFile(QFile::decodeName(pipe), {{"a", "b", "c"}});
        ADD_FAILURE() << "a pipe that nobody reads was written";
    } catch (const AppError& e) {
        EXPECT_EQ(e.text, "Cannot write " + QFile::decodeName(pipe) + ": it is a named pipe that no program reads.");
    }
}

TEST(CsvWriteFile, DeviceThatRefusesIsAnError)
{
    QBuffer closed; // never opened: every write fails
    CsvWriter writer(closed, "test buffer");
    writer.write({"a", "b", "c"});
    EXPECT_THROW(writer.flush(), AppError);
}

// A file is read in pieces, so that an import of a million records does not hold the file, its
// text and its records at once. Whatever the pieces, a file reads exactly as its bytes read whole:
// the same records, fields, lines and offsets, with records, quoted line breaks, CR LF pairs, a
// byte-order mark and multi-byte characters cut anywhere.
TEST(CsvReader, AFileReadInPiecesReadsAsItsBytesReadWhole)
{
    QByteArray mixed = written(Awkward);
    mixed += "unquoted, fields ,here\rlone,cr,\"ends\"\r\r\n\r\n";
    mixed += QByteArray("\"caf\xE9\",\"Windows-1252\",\"line\"\n");
    mixed += "\"an unclosed quote, cut short by the end";
    QRandomGenerator random(11);
    QByteArray many;
    for (int i = 0; i < 400; ++i) {
        CsvRecord r;
        for (QString& f : r)
            for (int k = random.bounded(12); k > 0; --k)
                f += QStringLiteral("\",\r\n \taé€日")[random.bounded(10)];
        CsvWriter::appendRecord(many, r);
    }
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"awkward texts and other tools' line ends", mixed},
        {"a byte-order mark", QByteArray("\xEF\xBB\xBF") + written(Awkward)},
        {"many random records", many},
        {"empty", QByteArray()},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("in.csv");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        CsvReader whole{QByteArrayView(c.bytes)};
        std::vector<std::tuple<CsvRecord, int, qsizetype, int>> expected;
        CsvReader::Record r;
        while (whole.next(r))
            expected.emplace_back(r.fields, r.fieldCount, r.offset, whole.lineAt(r.offset));
        for (const qsizetype piece : {1, 2, 3, 5, 64, 4096}) {
            SCOPED_TRACE(piece);
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            CsvReader pieces = CsvReader::ofFile(fd, path, piece);
            for (int pass = 0; pass < 2; ++pass) {
                std::vector<std::tuple<CsvRecord, int, qsizetype, int>> read;
                while (pieces.next(r))
                    read.emplace_back(r.fields, r.fieldCount, r.offset, r.line);
                EXPECT_EQ(read, expected) << "pass " << pass;
                pieces.rewind();
            }
        }
    }
}
