/*
 * Writes each sample to a temporary file, reads it back through a fresh JsonLinesReader for each
 * piece size, and compares the numbered lines with one expected list. Since that list is the same
 * for each size, a line or line end cut by a piece boundary must not show in the result.
 */
#include "exchange/TimedDescriptions.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <utility>
#include <vector>

using namespace bw;

namespace {

using Lines = std::vector<std::pair<qsizetype, QByteArray>>;

// A file read in pieces of any size gives the lines, and their numbers, that the errors name.
TEST(JsonLinesReader, GivesTheSameLinesWhateverThePieceSize)
{
    // 8 + 10000 + 2 = 10010 bytes, so even pieces of 4096 need three reads to reach its end.
    const QByteArray longLine = "{\"key\":\"" + QByteArray(10000, 'x') + "\"}";
    const struct Case {
        const char* name;
        QByteArray bytes;
        Lines lines;
    } cases[] = {
        {"empty", QByteArray(), {}},
        {"one line end only", "\n", {{1, ""}}},
        {"a last line end", "{\"a\":1}\n{\"b\":2}\n", {{1, "{\"a\":1}"}, {2, "{\"b\":2}"}}},
        {"no last line end", "{\"a\":1}\n{\"b\":2}", {{1, "{\"a\":1}"}, {2, "{\"b\":2}"}}},
        {"CR LF, and a lone CR that ends nothing", "a\r\nb\rc\r\n\r\n", {{1, "a"}, {2, "b\rc"}, {3, ""}}},
        {"empty lines keep their numbers", "\n\nx\n\n", {{1, ""}, {2, ""}, {3, "x"}, {4, ""}}},
        {"a line longer than any piece", "a\n" + longLine + "\nb", {{1, "a"}, {2, longLine}, {3, "b"}}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("in.jsonl");
        {
            // The scope closes the file, which flushes Qt's buffer before the descriptor below
            // reads it.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(c.bytes), c.bytes.size());
        }
        // With pieces of 2, "a\r\nb" is cut between CR and LF, yet must still give "a".
        for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(5), qsizetype(64),
                 qsizetype(4096), JsonLinesReader::DefaultPieceBytes}) {
            SCOPED_TRACE(piece);
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            JsonLinesReader reader(fd, path, piece);
            Lines read;
            QByteArrayView line;
            // The number is asked for after next(), so it must be that of the line just given,
            // counted from 1.
            while (reader.next(line))
                read.emplace_back(reader.lineNumber(), line.toByteArray());
            EXPECT_EQ(read, c.lines);
            EXPECT_FALSE(reader.next(line)) << "a reader at its end stays there";
        }
    }
}

} // namespace
