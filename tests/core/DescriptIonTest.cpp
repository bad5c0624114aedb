#include "exchange/DescriptIon.h"

#include <gtest/gtest.h>

using namespace bw;

namespace {

struct Entry {
    QString name;
    QString text;
    std::optional<QByteArray> foreign = std::nullopt;
    bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& e, std::ostream* os)
{
    *os << "[" << e.name.toStdString() << "] [" << e.text.toStdString() << "]";
    if (e.foreign)
        *os << " foreign [" << e.foreign->toHex().toStdString() << "]";
}

std::vector<Entry> entriesOf(const std::vector<DescriptIonEntry>& read)
{
    std::vector<Entry> out;
    for (const DescriptIonEntry& e : read)
        out.push_back({e.name, e.text, e.foreign});
    return out;
}

QByteArray utf16le(const QString& text)
{
    QByteArray out("\xFF\xFE");
    out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return out;
}

} // namespace

// Files as commanders and older tools write them, read by hand-checked expectations.
TEST(DescriptIonTest, ReadsTheConventionsOfOtherTools)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        std::vector<Entry> expected;
    } cases[] = {
        {"plain names, quoted names, LF and CR LF, blank lines",
            QByteArray("readme.txt Read this first\r\n\"my notes.txt\" Notes, with \"quotes\"\n\r\n"
                       "report.pdf    aligned with several blanks\n"),
            {{"readme.txt", "Read this first"}, {"my notes.txt", "Notes, with \"quotes\""},
                {"report.pdf", "aligned with several blanks"}}},
        {"UTF-8 with a byte-order mark",
            QByteArray("\xEF\xBB\xBF"
                       "caf\xC3\xA9.txt Gr\xC3\xBC\xC3\x9F"
                       "e\r\n"),
            {{QString::fromUtf8("café.txt"), QString::fromUtf8("Grüße")}}},
        {"line breaks as \\n escapes before 0x04 0xC2",
            QByteArray("a.txt first line\\nsecond line\\\\path\x04\xC2\r\nb.txt a \\n that stays\r\n"),
            {{"a.txt", "first line\nsecond line\\path"}, {"b.txt", "a \\n that stays"}}},
        {"the marker written as the character U+00C2 in UTF-8", QByteArray("a.txt one\\ntwo\x04\xC3\x82\r\n"),
            {{"a.txt", "one\ntwo"}}},
        {"continuation lines that start with a blank",
            QByteArray("GAME.ZIP  A game\r\n   with a second line\r\n\tand a third\r\nNEXT.ZIP other\r\n"),
            {{"GAME.ZIP", "A game\nwith a second line\nand a third"}, {"NEXT.ZIP", "other"}}},
        {"a no-break space for a line break, in Windows-1252", QByteArray("a.txt first\xA0second \x80 5\r\n"),
            {{"a.txt", QString::fromUtf8("first\nsecond € 5")}}},
        {"UTF-16 with a byte-order mark",
            utf16le(
                QString::fromUtf8("\"a b.txt\" ünï\r\nc.txt x\\ny") + QChar(4) + QChar(0xC2) + QStringLiteral("\r\n")),
            {{"a b.txt", QString::fromUtf8("ünï")}, {"c.txt", "x\ny"}}},
        {"data that another program keeps after 0x04",
            QByteArray("a.txt text\x04XYZ\x01\xFF\r\nb.txt two\\nlines\x04\xC2more\r\n"),
            {{"a.txt", "text", QByteArray("XYZ\x01\xFF")}, {"b.txt", "two\nlines", QByteArray("more")}}},
        {"a quoted name that holds quotes of its own", QByteArray("\"say \"hi\".txt\" x\r\n\"\"odd\"\" y\r\n"),
            {{"say \"hi\".txt", "x"}, {"\"odd\"", "y"}}},
        {"lines ended by a lone CR, as old Mac tools write them", QByteArray("a.txt one\rb.txt two\r\rc.txt three"),
            {{"a.txt", "one"}, {"b.txt", "two"}, {"c.txt", "three"}}},
        {"a byte-order mark where two files were joined",
            QByteArray("\xEF\xBB\xBF"
                       "a.txt first file\r\n\xEF\xBB\xBF"
                       "b.txt second file\r\n"),
            {{"a.txt", "first file"}, {"b.txt", "second file"}}},
        {"a byte-order mark inside a name, in UTF-16",
            utf16le(QStringLiteral("x") + QChar(0xFEFF) + "y.txt z\rw.txt v"), {{"xy.txt", "z"}, {"w.txt", "v"}}},
        {"a name without text, and a leading continuation line", QByteArray("  orphan continuation\r\nlonely.txt\r\n"),
            {{"lonely.txt", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entriesOf(readDescriptIon(c.bytes)), c.expected);
    }
}

// A binary file in descript.ion's place gave 186 descriptions keyed by garbage. A file that holds
// no text is told from a text file that another tool damaged in a line.
TEST(DescriptIonTest, TellsAFileThatHoldsNoText)
{
    QByteArray random(200000, Qt::Uninitialized);
    quint32 state = 12345;
    for (char& c : random) {
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    struct Case {
        const char* name;
        QByteArray bytes;
        bool text;
    } cases[] = {
        {"random bytes", random, false},
        {"NUL bytes throughout", QByteArray("a.txt x\r\n") + QByteArray(64, '\0'), false},
        {"UTF-16 without a byte-order mark", QByteArray("a\0.\0t\0x\0t\0 \0x\0\r\0\n\0", 18), false},
        {"one NUL in a line of a text file",
            QByteArray("a.txt first\r\nnul has") + '\0' + "one\r\n" + QByteArray(300, 'x'), true},
        {"control bytes after 0x04 belong to another program", QByteArray("a.txt t\x04\x01\x02\x03\x05\x06\r\n"), true},
        {"UTF-16 with its mark", utf16le("a.txt x\r\n"), true},
        {"an empty file", QByteArray(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(descriptIonHoldsText(c.bytes), c.text);
    }
}

// What export writes must come back exactly, and in the form commanders read.
TEST(DescriptIonTest, WrittenEntriesReadBackExactly)
{
    const std::vector<DescriptIonEntry> entries = {
        {"plain.txt", "one line", std::nullopt},
        {"with blank.txt", "a \"quoted\" word, and a \\ backslash", std::nullopt},
        {QString::fromUtf8("ünïcødé ✓.txt"), QString::fromUtf8("日本語のテキスト"), std::nullopt},
        {"breaks.txt", "first\nsecond\r\nthird\\n literal", std::nullopt},
        {"nbsp.txt", QString::fromUtf8("no\u00A0break"), std::nullopt},
        {"ends with quote\".txt", "x", std::nullopt},
        {"\"starts with quote.txt", "y", std::nullopt},
        {"kept.txt", "other data",
            QByteArray("\x01"
                       "data")},
        {"kept both.txt", "two\nlines", QByteArray("data")},
        // Found by fuzzing: another program's data that starts as the marker does was read as it.
        {"foreign like the marker.txt", "a \\n that stays",
            QByteArray("\xC3\x82"
                       "data")},
    };
    const QByteArray bytes = writeDescriptIon(entries);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.contains("\"with blank.txt\" a \"quoted\""));
    EXPECT_TRUE(bytes.contains("breaks.txt first\\nsecond\\r\\nthird\\\\n literal\x04\xC2\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), qsizetype(entries.size()));
    EXPECT_FALSE(QByteArray(bytes).replace("\r\n", "").contains('\n'));

    const std::vector<DescriptIonEntry> back = readDescriptIon(writeDescriptIon(entries));
    std::vector<Entry> expected;
    for (const DescriptIonEntry& e : entries) {
        SCOPED_TRACE(e.name.toStdString());
        EXPECT_TRUE(descriptIonCanHold(e.name, e.text));
        expected.push_back({e.name, e.text, e.foreign});
    }
    EXPECT_EQ(entriesOf(back), expected);
}

TEST(DescriptIonTest, RefusesWhatCannotReadBackTheSame)
{
    struct Case {
        const char* what;
        QString name;
        QString text;
    } cases[] = {
        {"a quote followed by a blank in the name", "say \" hi.txt", "x"},
        {"a line break in the name", "two\nlines", "x"},
        {"an empty name", "", "x"},
        {"an empty text", "a.txt", ""},
        {"a text with the 0x04 byte", "a.txt", QStringLiteral("x") + QChar(4)},
        {"a text that starts with a blank", "a.txt", " indented"},
        // A byte-order mark is read as no part of a name, wherever it stands (two files joined).
        {"a byte-order mark in the name", QString(QChar(0xFEFF)) + "mark.txt", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(descriptIonCanHold(c.name, c.text));
    }
}
