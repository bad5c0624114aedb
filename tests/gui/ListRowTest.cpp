#include "widgets/ListRow.h"

#include <gtest/gtest.h>

using namespace bw;

// A row's cells share one block: decoding into it must give what QString::fromUtf8 gives, for any
// bytes, and changing one cell must leave its neighbours as they were.
TEST(ListRowTest, CellsDecodeAsFromUtf8AndChangeAlone)
{
    const QByteArray cases[] = {
        "",
        "short",
        "exactly8",
        "an ASCII text longer than a few words of eight bytes",
        "sixteen bytes..!seventeen bytes..é and more ASCII after it",
        "Zoë's café, 東京 and 😀 after eight bytes",
        "\xef\xbb\xbf"
        "starts with a byte-order mark",
        "a mark after ASCII \xef\xbb\xbf",
        "invalid \xff\xfe bytes, a lone continuation \x80 and a cut sequence \xe6\x9d",
        QByteArray("a NUL \0 inside", 14),
    };
    for (const QByteArray& bytes : cases) {
        ListRow row;
        row.reserve(bytes.size() + 8);
        row.appendUtf8Cell("x");
        row.appendUtf8Cell(bytes);
        row.appendCell(u"after");
        EXPECT_EQ(row.cellCount(), 3);
        EXPECT_EQ(row.cell(1).toString(), QString::fromUtf8(bytes)) << bytes.toHex().toStdString();
        EXPECT_EQ(row.cell(0), u"x");
        EXPECT_EQ(row.cell(2), u"after");
    }

    ListRow row({"one", QStringLiteral("twö"), QLatin1String("three")});
    row.setCell(1, "a longer second cell");
    row.setCell(0, "");
    row.setCell(5, "sixth");
    const QStringList expected{"", "a longer second cell", "three", "", "", "sixth"};
    ASSERT_EQ(row.cellCount(), expected.size());
    for (int c = 0; c < expected.size(); ++c)
        EXPECT_EQ(row.cell(c).toString(), expected[c]) << c;
    EXPECT_TRUE(row.cell(6).isEmpty()) << "past the last cell";
}
