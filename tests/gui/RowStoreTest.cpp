#include "widgets/RowStore.h"

#include "text/DateText.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace bw;

namespace {

const QLocale us(QLocale::English, QLocale::UnitedStates);

QStringList cellsOf(const RowStore& store, RowStore::Handle row)
{
    QStringList out;
    for (int c = 0; c < store.cellCount(row); ++c)
        out << store.text(row, c, us);
    return out;
}

} // namespace

// Every kind of cell reads back as written, whatever lies around it: empty and non-ASCII texts,
// dates (shown in the general form), records with the list's extras, and records that do not fit
// in what is left of a block or in any block.
TEST(RowStore, RecordsReadBackAsWritten)
{
    const QByteArray big(3 << 20, 'x'); // larger than a block
    const QByteArray nearlyABlock((1 << 20) - 40, 'y');
    struct Case {
        const char* name;
        QStringList texts; // an entry "@date" stands for the date below
        QByteArray bytes; // a last cell of raw UTF-8, when not empty
        std::uint32_t extras;
    } cases[] = {
        {"plain", {"C:/a.txt", "a note"}, {}, RowStore::NoExtras},
        {"empty cells", {"", "", ""}, {}, RowStore::NoExtras},
        {"non-ASCII", {"caf\u00e9", "\u65e5\u672c\u8a9e \U0001F3B5"}, {}, RowStore::NoExtras},
        {"a date", {"k", "d", "@date"}, {}, RowStore::NoExtras},
        {"extras", {"n", "f", "1 KB"}, {}, 41},
        {"nearly a block", {"before"}, nearlyABlock, RowStore::NoExtras},
        {"larger than a block", {"huge"}, big, 7},
        {"after the large one", {"small", "@date"}, {}, RowStore::NoExtras},
    };
    const DateFields date{2000, 1, 17, 15, 4, 5};
    const QString dateText = "1/17/2000 3:04:05 PM";

    RowStore store;
    std::vector<RowStore::Handle> handles;
    for (const Case& c : cases) {
        // Many small rows between the cases, so that blocks fill up and records move on.
        for (int i = 0; i < 2000; ++i) {
            store.begin().text(QByteArrayView("filler row with some text"));
            store.add();
        }
        RowStore::Writer& w = store.begin(c.extras);
        for (const QString& t : c.texts) {
            if (t == "@date")
                w.date(date);
            else
                w.text(QStringView(t));
        }
        if (!c.bytes.isEmpty())
            w.text(QByteArrayView(c.bytes));
        handles.push_back(store.add());
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        QStringList expected;
        for (const QString& t : c.texts)
            expected << (t == "@date" ? dateText : t);
        if (!c.bytes.isEmpty())
            expected << QString::fromUtf8(c.bytes);
        EXPECT_EQ(cellsOf(store, handles[i]), expected);
        EXPECT_EQ(store.extras(handles[i]), c.extras);
        EXPECT_EQ(store.text(handles[i], int(expected.size()), us), QString()) << "past the last cell";
    }
}

// A changed cell gives a new record with every other cell as it was (a date stays a date), and
// records taken over by another store, or written after a clear into kept blocks, read right.
TEST(RowStore, ChangesAdoptionAndReuse)
{
    const DateFields date{1999, 12, 31, 0, 0, 0}; // midnight: the date alone
    RowStore store;
    RowStore::Writer& w = store.begin(3);
    w.text(QByteArrayView("key"));
    w.date(date);
    const RowStore::Handle row = store.add();

    const RowStore::Handle renamed = store.withCell(row, 0, u"new key");
    EXPECT_EQ(cellsOf(store, renamed), (QStringList{"new key", "12/31/1999"}));
    EXPECT_EQ(store.extras(renamed), 3u);
    const RowStore::Handle widened = store.withCell(row, 3, u"fourth");
    EXPECT_EQ(cellsOf(store, widened), (QStringList{"key", "12/31/1999", "", "fourth"}));
    EXPECT_EQ(store.extras(store.withExtras(row, 9)), 9u);
    EXPECT_EQ(cellsOf(store, row), (QStringList{"key", "12/31/1999"})) << "the old record changed";

    // Another store's rows, after rows of this one that fill more than a block.
    std::vector<RowStore::Handle> mine;
    for (int i = 0; i < 50000; ++i) {
        store.begin().text(QByteArrayView(QByteArray::number(i)));
        mine.push_back(store.add());
    }
    RowStore other;
    std::vector<RowStore::Handle> theirs;
    for (int i = 0; i < 50000; ++i) {
        other.begin().text(QByteArrayView("other " + QByteArray::number(i)));
        theirs.push_back(other.add());
    }
    store.adopt(std::move(other), theirs);
    for (int i : {0, 1, 31337, 49999}) {
        EXPECT_EQ(store.text(mine[size_t(i)], 0), QString::number(i));
        EXPECT_EQ(store.text(theirs[size_t(i)], 0), "other " + QString::number(i));
    }

    // More than the kept blocks hold, so that every one of them is used.
    store.clear();
    std::vector<RowStore::Handle> again;
    for (int i = 0; i < 400000; ++i) {
        store.begin().text(QByteArrayView("again " + QByteArray::number(i)));
        again.push_back(store.add());
    }
    for (int i : {0, 77777, 399999})
        EXPECT_EQ(store.text(again[size_t(i)], 0), "again " + QString::number(i));
    RowStore::releaseKept();
}
