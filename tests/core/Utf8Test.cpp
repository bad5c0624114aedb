#include "text/Utf8.h"
#include "text/CaseKey.h"

#include <gtest/gtest.h>

using namespace bw;

// The list's fill decodes every cell with appendTo: it must give what QString::fromUtf8 gives, for
// any bytes, whether the text it goes onto is empty or not, and leave that text as it was.
TEST(Utf8, AppendToDecodesAsFromUtf8)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", ""},
        {"short ASCII", "short"},
        {"eight bytes", "exactly8"},
        {"long ASCII", "an ASCII text longer than a few words of eight bytes"},
        {"non-ASCII after sixteen", "sixteen bytes..!seventeen bytes..é and more ASCII after it"},
        {"two, three and four bytes", "Zoë's café, 東京 and 😀 after eight bytes"},
        {"leading byte-order mark",
            "\xef\xbb\xbf"
            "starts with a byte-order mark"},
        {"only a byte-order mark", "\xef\xbb\xbf"},
        {"byte-order mark after ASCII", "a mark after ASCII \xef\xbb\xbf"},
        {"invalid and cut sequences", "invalid \xff\xfe bytes, a lone continuation \x80 and a cut sequence \xe6\x9d"},
        {"overlong and surrogate", "\xc0\xaf and \xed\xa0\x80"},
        {"NUL inside", QByteArray("a NUL \0 inside", 14)},
    };
    for (const QString& before : {QString(), QStringLiteral("x"), QStringLiteral("Ünïcode before")}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " onto \"" << before.toStdString() << '"');
            QString out = before;
            out.reserve(before.size() + c.bytes.size() + 8);
            utf8::appendTo(out, c.bytes);
            EXPECT_EQ(out, before + QString::fromUtf8(c.bytes));
        }
    }
}

// The import's update of the list and the list's findItem look keys up through caseBlindKey; it
// must call two texts the same key exactly when QString's case-blind comparison does.
TEST(CaseKey, AgreesWithCaseBlindComparison)
{
    struct Case {
        const char* name;
        QString a;
        QString b;
    } cases[] = {
        {"ASCII", "Report.TXT", "report.txt"},
        {"accented", "/a/Émile.txt", "/a/émile.txt"},
        {"different texts", "report", "report.txt"},
        {"sharp s is not ss", "straße", "STRASSE"},
        {"final sigma", "ΟΔΟΣ", "οδος"},
        {"dotted capital I", "İstanbul", "istanbul"},
        {"outside the BMP", "\U00010400", "\U00010428"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(caseBlindKey(c.a) == caseBlindKey(c.b), c.a.compare(c.b, Qt::CaseInsensitive) == 0);
    }
}
