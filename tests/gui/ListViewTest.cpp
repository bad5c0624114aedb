#include "widgets/ListView.h"
#include "widgets/KeyCode.h"
#include "widgets/ListDelegate.h"
#include "widgets/ListHeader.h"

#include <QAccessible>

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>

using namespace bw;

namespace {

class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.addColumn("Name", 100);
        list.addColumn("Text", 100);
        list.resize(400, 300);
    }
    void fill(const std::vector<QStringList>& rows)
    {
        for (const QStringList& cells : rows)
            list.add(cells);
    }
    QStringList column(int c) const
    {
        QStringList texts;
        for (qsizetype i = 1; i <= list.count(); ++i)
            texts << (c == 0 ? list.text(i) : list.subItem(i, c));
        return texts;
    }
    ListView list;
};

TEST_F(ListViewTest, RowsAreAddressedFromOne)
{
    fill({{"a", "1"}, {"b"}, {"c", "3"}});
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.text(2), "b");
    EXPECT_EQ(list.subItem(2, 1), "") << "a missing cell is empty";
    list.setSubItem(2, 1, "2");
    EXPECT_EQ(list.subItem(2, 1), "2");
    list.remove(1);
    EXPECT_EQ(column(0), QStringList({"b", "c"}));
    EXPECT_EQ(list.add({"d"}), 3) << "unsorted, an added row is the last";
    list.setRawName(3, QByteArray("d\xff", 2));
    list.setUserValue(3, 7);
    EXPECT_EQ(list.rawName(3), QByteArray("d\xff", 2));
    EXPECT_EQ(list.userValue(3).toInt(), 7);
    list.clear();
    EXPECT_EQ(list.count(), 0);
}

TEST_F(ListViewTest, FindItemIgnoresCase)
{
    fill({{"/a/Émile.txt"}, {"report.TXT"}, {"report.txt"}});
    struct Case {
        QString text;
        qsizetype index;
    } cases[] = {
        {"/a/émile.txt", 1},
        {"REPORT.txt", 2},
        {"report", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(list.findItem(c.text), c.index);
    }
}

TEST_F(ListViewTest, SortsByCellTextAndKeepsAddedRowsInPlace)
{
    fill({{"b", "2"}, {"B", "1"}, {"a", "3"}, {"c", "10"}});
    list.setSort(true, 0, 0);
    EXPECT_EQ(column(0), QStringList({"a", "b", "B", "c"})) << "case ignored, equal rows keep their order";
    list.setSortOrder(1);
    EXPECT_EQ(column(0), QStringList({"c", "b", "B", "a"}));
    list.setSort(true, 1, 0);
    EXPECT_EQ(column(1), QStringList({"1", "10", "2", "3"})) << "by text, not by number";

    EXPECT_EQ(list.add({"z", "15"}), 3);
    std::vector<ListRow> batch{{{"y", "0"}, {}, {}}, {{"x", "4"}, {}, {}}, {{"w", "100"}, {}, {}}};
    list.addRows(std::move(batch));
    EXPECT_EQ(column(1), QStringList({"0", "1", "10", "100", "15", "2", "3", "4"}));
    list.setSubItem(1, 1, "99");
    EXPECT_EQ(column(1), QStringList({"1", "10", "100", "15", "2", "3", "4", "99"})) << "a changed row moves";

    list.setSorted(false);
    list.add({"first", "0"});
    EXPECT_EQ(list.text(list.count()), "first") << "turning the sort off keeps the order";
    EXPECT_EQ(column(1).first(), "1");
}

// Records kept apart from the list, as the store keeps the browser's: each read counted.
class FakeSource final : public RowSource {
public:
    struct Record {
        QString key;
        QString text;
    };
    Read read(std::int64_t id, RowStore::Writer& cells) override
    {
        ++reads;
        if (!available)
            return Read::Unavailable;
        auto at = records.find(id);
        if (at == records.end())
            return Read::Gone;
        cells.text(QStringView(at->second.key));
        cells.text(QStringView(at->second.text));
        return Read::Found;
    }
    std::map<std::int64_t, Record> records;
    bool available = true;
    int reads = 0;
};

// A sourced row holds its first cell and its id; the rest is read back when it is asked for, once
// until the list is told that the row changed, and a record that is gone or now has another first
// cell shows the row's first cell alone. Sorting by a read-back column sorts by what the source
// holds.
TEST_F(ListViewTest, SourcedRowsShowWhatTheirSourceHolds)
{
    auto owned = std::make_unique<FakeSource>();
    FakeSource& source = *owned;
    source.records = {{10, {"a", "zebra"}}, {20, {"b", "apple"}}, {30, {"c", "mango"}}, {40, {"d", "kiwi"}}};
    list.setRowSource(std::move(owned));
    RowBatch batch;
    for (const auto& [id, record] : source.records) {
        batch.beginSourced(id).text(QStringView(record.key));
        batch.add();
    }
    list.addRows(std::move(batch));
    list.add({"e", "own cell"});
    EXPECT_EQ(source.reads, 0) << "a fill reads nothing back";
    EXPECT_EQ(column(1), QStringList({"zebra", "apple", "mango", "kiwi", "own cell"}));
    EXPECT_EQ(source.reads, 4) << "a row not sourced is never read";
    column(1);
    EXPECT_EQ(source.reads, 4) << "a row read is kept";

    source.records[10].text = "yak";
    EXPECT_EQ(list.subItem(1, 1), "zebra") << "until the list is told";
    list.setSubItem(1, 1, "whatever the caller says");
    EXPECT_EQ(list.subItem(1, 1), "yak") << "the source holds the text";
    list.setText(1, "a2");
    source.records[10].key = "a2";
    EXPECT_EQ(list.subItem(1, 1), "yak") << "a row given a new first cell in both";

    source.records.erase(20);
    source.records[30].key = "another";
    list.setSubItem(2, 1, "");
    list.setSubItem(3, 1, "");
    EXPECT_EQ(column(0), QStringList({"a2", "b", "c", "d", "e"}));
    EXPECT_EQ(column(1), QStringList({"yak", "", "", "kiwi", "own cell"})) << "gone, and another record's";

    source.available = false;
    list.setSubItem(4, 1, "");
    EXPECT_EQ(list.subItem(4, 1), "") << "nothing to show while the source cannot be read";
    list.grab();
    source.available = true;
    EXPECT_EQ(list.subItem(4, 1), "kiwi") << "read once it can be";

    list.setSort(true, 1, 0);
    EXPECT_EQ(column(1), QStringList({"", "", "kiwi", "own cell", "yak"}));
    list.setSortOrder(1);
    EXPECT_EQ(column(0), QStringList({"a2", "e", "d", "b", "c"}));

    const std::vector<QStringList> many = list.rowCells({2, 4, 1});
    EXPECT_EQ(many, (std::vector<QStringList>{{"e", "own cell"}, {"b", ""}, {"a2", "yak"}}))
        << "many rows at once, in the order asked";
}

TEST_F(ListViewTest, SelectionAndCurrentRowSurviveSortAndRemoval)
{
    std::vector<ListRow> rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back({{QString("row%1").arg(i, 3, 10, QChar('0'))}, {}, {}});
    list.addRows(std::move(rows));
    // Every other row, so that the removal has many runs.
    std::vector<qsizetype> odd;
    for (qsizetype i = 1; i <= 200; i += 2)
        odd.push_back(i);
    list.setSelected(2, true);
    list.setSelected(4, true);
    list.setSelectedItem(4);
    list.removeRows(odd);
    EXPECT_EQ(list.count(), 100);
    EXPECT_EQ(list.text(1), "row001");
    EXPECT_EQ(list.selectedRows(), (std::vector<qsizetype>{1, 2}));
    EXPECT_EQ(list.text(list.selectedItem()), "row003");

    list.setSort(true, 0, 1);
    EXPECT_EQ(list.text(list.selectedItem()), "row003");
    EXPECT_EQ(list.selectedRows(), (std::vector<qsizetype>{99, 100}));

    list.selectAllRows();
    EXPECT_EQ(list.selectedRows().size(), 100u);
    list.removeRows({1, 2, 3});
    EXPECT_EQ(list.count(), 97);
    EXPECT_TRUE(list.isSelected(1));
}

TEST_F(ListViewTest, RaisesItsEventsWithClassicCodes)
{
    fill({{"a"}, {"b"}});
    list.show();
    QSignalSpy keys(&list, &ListView::KeyDown);
    QSignalSpy columns(&list, &ListView::ColumnClick);
    QSignalSpy doubles(&list, &ListView::DblClick);
    QTest::keyClick(&list, Qt::Key_Delete);
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&list, Qt::Key_A, Qt::ShiftModifier | Qt::AltModifier);
    QList<QList<QVariant>> letters; // the modifier keys raise their own events
    for (const QList<QVariant>& k : keys)
        if (k[0].toInt() >= 46)
            letters << k;
    EXPECT_EQ(letters, (QList<QList<QVariant>>{{46, 0}, {65, 2}, {65, 5}}));
    EXPECT_TRUE(list.selectedRows().empty()) << "Ctrl+A is the window's to handle";

    QHeaderView* header = list.header();
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    ASSERT_EQ(columns.size(), 1);
    EXPECT_EQ(columns[0][0].toInt(), 2);

    const QRect second = list.visualRect(list.model()->index(1, 0));
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(doubles.size(), 1);
    EXPECT_EQ(list.selectedItem(), 2);
}

// The headers could be clicked, never reached from the keyboard. Tab reaches the header (a click
// leaves the focus where it was); Left, Right, Home and End move the current section, which is
// drawn as focused; Space and Enter do what a click does, and the list's Ctrl and a digit still
// sort from there. A screen reader finds each header with its sort state and a Press action,
// and which one is current.
class ListHeaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        edit = new QLineEdit(&window);
        list = new ListView(&window);
        layout->addWidget(edit);
        layout->addWidget(list);
        for (const char* name : {"Name", "Size", "Kind"})
            list->addColumn(name, 80);
        list->add({"b", "2", "z"});
        list->add({"a", "1", "y"});
        connect(list, &ListView::ColumnClick, list, &ListView::sortOnColumnClick);
        header = static_cast<ListHeader*>(list->header());
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    static void connect(ListView* from, void (ListView::*signal)(int), ListView* to, void (ListView::*slot)(int))
    {
        QObject::connect(from, signal, to, slot);
    }
    QString order() const { return list->text(1) + list->text(2); }
    QImage section(int logical) const
    {
        return header
            ->grab(QRect(header->sectionViewportPosition(logical), 0, header->sectionSize(logical), header->height()))
            .toImage();
    }
    QWidget window;
    QLineEdit* edit = nullptr;
    ListView* list = nullptr;
    ListHeader* header = nullptr;
};

TEST_F(ListHeaderTest, TabReachesItAndItsKeysMoveAndSort)
{
    const QImage unfocused = section(0);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), header) << "the list, then its header";
    QSignalSpy keys(list, &ListView::KeyDown);
    EXPECT_EQ(header->currentSection(), 0);
    EXPECT_NE(section(0), unfocused) << "the current section is drawn as focused";

    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int current;
        const char* order;
    } steps[] = {
        {"Left at the first stays", Qt::Key_Left, {}, 0, "ba"},
        {"Right", Qt::Key_Right, {}, 1, "ba"},
        {"Space sorts by it", Qt::Key_Space, {}, 1, "ab"},
        {"Enter reverses", Qt::Key_Return, {}, 1, "ba"},
        {"End", Qt::Key_End, {}, 2, "ba"},
        {"Right at the last stays", Qt::Key_Right, {}, 2, "ba"},
        {"Space sorts by the last", Qt::Key_Space, {}, 2, "ab"},
        {"Home", Qt::Key_Home, {}, 0, "ab"},
        {"Down and Delete are not the rows'", Qt::Key_Down, {}, 0, "ab"},
        {"Delete", Qt::Key_Delete, {}, 0, "ab"},
        {"Ctrl+2 is the list's", Qt::Key_2, Qt::ControlModifier, 0, "ab"},
        {"Ctrl+2 again reverses", Qt::Key_2, Qt::ControlModifier, 0, "ba"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        QTest::keyClick(header, s.key, s.modifiers);
        EXPECT_EQ(header->currentSection(), s.current);
        EXPECT_EQ(order(), s.order);
        EXPECT_EQ(QApplication::focusWidget(), header);
    }
    EXPECT_EQ(list->sortKey(), 1);
    // Of the header's keys only Ctrl+2 reached the list, twice; the KeyDown lists Ctrl, 2 and Ctrl.
    QList<int> reached;
    for (const QList<QVariant>& k : keys)
        if (k[0].toInt() != KeyCode::Control)
            reached << k[0].toInt();
    EXPECT_EQ(reached, (QList<int>{Qt::Key_2, Qt::Key_2}));
    EXPECT_NE(section(0), section(1)) << "only the current one has the focus frame";
    QTest::keyClick(header, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), edit) << "Tab goes on past the header";
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    EXPECT_EQ(order(), "ab");
    EXPECT_EQ(QApplication::focusWidget(), list) << "a click gives the focus to the list, not its header";
}

TEST_F(ListHeaderTest, AScreenReaderFindsEachHeaderItsStateAndItsPress)
{
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(header);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::Row);
    ASSERT_EQ(row->childCount(), 3);
    struct Case {
        int section;
        const char* name;
        const char* description;
    } before[] = {
        {0, "Name", "Ctrl+1 sorts by this column."},
        {1, "Size", "Ctrl+2 sorts by this column."},
        {2, "Kind", "Ctrl+3 sorts by this column."},
    };
    for (const Case& c : before) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* cell = row->child(c.section);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->role(), QAccessible::ColumnHeader);
        EXPECT_EQ(cell->text(QAccessible::Name), c.name);
        EXPECT_EQ(cell->text(QAccessible::Description), c.description);
        EXPECT_EQ(cell->parent(), row);
        EXPECT_EQ(row->indexOfChild(cell), c.section);
        EXPECT_TRUE(cell->state().focusable);
        ASSERT_NE(cell->actionInterface(), nullptr);
        EXPECT_TRUE(cell->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }

    QAccessibleInterface* size = row->child(1);
    size->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(order(), "ab");
    EXPECT_EQ(size->text(QAccessible::Description), "Sorted ascending. Ctrl+2 sorts by this column.");
    size->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(size->text(QAccessible::Description), "Sorted descending. Ctrl+2 sorts by this column.");
    EXPECT_EQ(row->child(0)->text(QAccessible::Description), "Ctrl+1 sorts by this column.");

    // Which one is current; the screen-reader test hears it told as focused.
    edit->setFocus();
    header->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(row->child(1)->state().focused) << "on Tab: the sorted column's header";
    QTest::keyClick(header, Qt::Key_Right);
    EXPECT_TRUE(row->child(2)->state().focused);
    EXPECT_FALSE(row->child(1)->state().focused);
    EXPECT_EQ(row->focusChild(), row->child(2));
}

TEST_F(ListViewTest, LabelEditAsksBeforeTheRowTakesTheText)
{
    fill({{"old"}, {"other"}});
    list.show();
    list.setFocus();
    list.setSelectedItem(1);

    // F2 on a current row that is not selected edits nothing.
    QTest::keyClick(&list, Qt::Key_F2);
    EXPECT_FALSE(list.isEditing());

    struct Case {
        const char* name;
        QString typed;
        bool cancel;
        QString after;
    } cases[] = {
        {"kept", "new", false, "new"},
        {"cancelled", "refused", true, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.setSelected(1, true);
        QSignalSpy edits(&list, &ListView::AfterLabelEdit);
        QString shownDuringEvent;
        auto connection
            = QObject::connect(&list, &ListView::AfterLabelEdit, [&](qsizetype index, const QString&, bool* cancel) {
                  shownDuringEvent = list.text(index);
                  *cancel = c.cancel;
              });
        const QString before = list.text(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::keyClick(&list, Qt::Key_F2);
        ASSERT_TRUE(list.isEditing());
        auto* editor = list.viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return edits.size() == 1; }));
        EXPECT_EQ(edits[0][0].value<qsizetype>(), 1);
        EXPECT_EQ(edits[0][1].toString(), c.typed);
        EXPECT_EQ(shownDuringEvent, before);
        EXPECT_EQ(list.text(1), c.after);
        QObject::disconnect(connection);
    }
}

TEST_F(ListViewTest, ASecondClickOnTheRowsTextEditsIt)
{
    fill({{"a"}, {"b"}});
    list.show();
    const QPoint text = list.visualRect(list.model()->index(1, 0)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, text);
    ASSERT_EQ(list.selectedCurrentItem(), 2);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, text);
    // The view waits out the double-click time before it edits.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.isEditing(); }));
    EXPECT_EQ(list.currentIndex().row(), 1);
}

} // namespace

// Paths in File Name and In Folder were cut with "…" and nothing showed the rest.
TEST_F(ListViewTest, ACutCellShowsItsWholeTextAsTooltip)
{
    const QString path = "/home/ann/Documents/Projects/2024/a long folder name/report.txt";
    fill({{path, "short"}});
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    struct Case {
        const char* name;
        int column;
        QString tooltip;
    } cases[] = {
        {"a path wider than its column", 0, path},
        {"a text that fits", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QToolTip::hideText();
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        const QPoint at = list.visualRect(list.model()->index(0, c.column)).center();
        QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list.viewport(), &help);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.tooltip);
    }
}

// Two finder rows both read "/home/…/file…": paths were cut at their end, where they differ. They
// are cut in the middle of their folders, with the name kept whole where it fits.
TEST(ListDelegate, CutsAPathInItsFoldersAndKeepsTheName)
{
    const QFontMetrics metrics(QApplication::font());
    const QString path = "/home/someone/projects/a long folder name/and another one/report-2021.txt";
    const int name = metrics.horizontalAdvance("/report-2021.txt");
    const int ellipsis = metrics.horizontalAdvance(QString::fromUtf8("/\u2026"));
    struct Case {
        const char* name;
        int room;
        bool cut; // else the path comes back as it is
    } cases[] = {
        {"room for all of it", metrics.horizontalAdvance(path) + 1, false},
        {"room for the name and some folders", name + 8 * metrics.averageCharWidth(), true},
        {"room for the name and the ellipsis only", name + ellipsis + 1, true},
        {"no room even for the name: left to the painter", name - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = ListDelegate::elidedPath(path, metrics, c.room);
        if (!c.cut) {
            EXPECT_EQ(shown, path);
            continue;
        }
        EXPECT_TRUE(shown.endsWith("/report-2021.txt")) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), c.room);
    }
}
