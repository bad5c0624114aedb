#include "browser/frmFind.h"
#include "missing/frmMissingFiles.h"
#include "platform/Prompter.h"
#include "search/DriveList.h"
#include "store/Store.h"
#include "store/TableCursor.h"
#include "support/FileMoves.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreFixture.h"
#include "support/TestClock.h"
#include "widgets/ListHeader.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace bw;
using namespace bw::test;

namespace {

class OneDrive final : public DriveSource {
public:
    DriveList list;
    DriveList driveList() override { return list; }
};

class MissingFilesTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        m_root = QDir(folder()).filePath("drive");
        QDir().mkpath(m_root);
        m_drive.list.entries.push_back({m_root + " [test]", QFile::encodeName(m_root), true});
        DriveSource::install(&m_drive);
    }
    void TearDown() override
    {
        // The browser's closing would end the program; it goes with the fixture.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<frmMissingFiles*>(w))
                w->close();
        m_browser.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DriveSource::reset();
        StoreFixture::TearDown();
    }
    QString at(const QString& relative) const { return m_root + '/' + relative; }
    static void describe(const QString& key, const QString& text)
    {
        rsDescriptions->addNew();
        rsDescriptions->setField("File Name", key);
        rsDescriptions->setField("Description", text);
        rsDescriptions->setField("Date Created", "2024-03-01 00:00:00");
        rsDescriptions->update();
    }
    static frmMissingFiles* shown()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<frmMissingFiles*>(w); m && !m->isClosed())
                return m;
        return nullptr;
    }
    // The row of this key in the list of missing ones, or an invalid index.
    static QModelIndex rowOf(frmMissingFiles* w, const QString& key)
    {
        const QAbstractItemModel* rows = w->lstMissing->model();
        for (int i = 0; i < rows->rowCount(); ++i)
            if (rows->index(i, frmMissingFiles::FileNameColumn).data().toString() == key)
                return rows->index(i, 0);
        return {};
    }
    static QString cell(const QModelIndex& row, int column, int role = Qt::DisplayRole)
    {
        return row.siblingAtColumn(column).data(role).toString();
    }
    // The places found for an ambiguous row, under it.
    static int placeCount(const QModelIndex& row) { return row.model()->rowCount(row.siblingAtColumn(0)); }
    static QModelIndex place(const QModelIndex& row, int i)
    {
        return row.model()->index(i, frmMissingFiles::FoundAtColumn, row.siblingAtColumn(0));
    }
    static void tick(const QModelIndex& cell, Qt::CheckState state)
    {
        const_cast<QAbstractItemModel*>(cell.model())->setData(cell, int(state), Qt::CheckStateRole);
    }
    static Qt::CheckState tickOf(const QModelIndex& cell)
    {
        return Qt::CheckState(cell.data(Qt::CheckStateRole).toInt());
    }
    static void select(QTreeView* list, const QModelIndex& row)
    {
        list->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QStringList keys() const
    {
        QStringList out;
        for (const Row& r : rows())
            out << r.key;
        return out;
    }

    // The browser's options popup opens the window.
    frmMissingFiles* openFromBrowser()
    {
        m_browser = std::make_unique<frmFind>();
        m_browser->Form_Load();
        m_browser->mnuOptionsMissing->trigger();
        frmMissingFiles* w = shown();
        EXPECT_NE(w, nullptr);
        return w;
    }

    // The browser, shown and active, opens the window from its popup.
    void showFromActiveBrowser()
    {
        m_browser = std::make_unique<frmFind>();
        m_browser->Form_Load();
        m_browser->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_browser.get()));
        m_browser->mnuOptionsMissing->trigger();
    }
    QWidget* browserWindow() const { return m_browser.get(); }

private:
    QString m_root;
    OneDrive m_drive;
    TestClock m_clock{TestClock::EveryPump};
    std::unique_ptr<frmFind> m_browser;
};

} // namespace

TEST_F(MissingFilesTest, ListsSearchesAppliesAndDeletes)
{
    writeFile(at("moved.txt"), "moved");
    writeFile(at("twice.txt"), "twice");
    writeFile(at("taken.txt"), "taken");
    writeFile(at("gone.txt"), "gone");
    writeFile(at("here.txt"), "here");
    describe(at("moved.txt"), "moved away");
    describe(at("twice.txt"), "copied twice");
    describe(at("taken.txt"), "its new place has a description");
    describe(at("gone.txt"), "deleted for good");
    describe(at("here.txt"), "never moved");
    describe(at("new/taken.txt"), "in the way");
    moveFile(at("moved.txt"), at("new/moved.txt"));
    moveFile(at("taken.txt"), at("new/taken.txt"));
    copyKeepingTimes(at("twice.txt"), at("a/twice.txt"));
    copyKeepingTimes(at("twice.txt"), at("b/twice.txt"));
    QFile::remove(at("twice.txt"));
    QFile::remove(at("gone.txt"));

    frmMissingFiles* w = openFromBrowser();
    ASSERT_NE(w, nullptr);
    // Listed before any search: the missing, with their text.
    EXPECT_EQ(w->lstMissing->model()->rowCount(), 4);
    ASSERT_TRUE(rowOf(w, at("moved.txt")).isValid());
    EXPECT_EQ(cell(rowOf(w, at("moved.txt")), frmMissingFiles::DescriptionColumn), "moved away");
    EXPECT_FALSE(cell(rowOf(w, at("moved.txt")), frmMissingFiles::LastSeenColumn).isEmpty());
    EXPECT_FALSE(rowOf(w, at("here.txt")).isValid());

    w->cmdSearch->click();
    ASSERT_FALSE(w->isSearching());
    struct Expected {
        const char* key;
        const char* foundAt;
        const char* confidence;
    } expected[] = {
        {"moved.txt", "new/moved.txt", "Certain"},
        {"taken.txt", "new/taken.txt", "Certain"},
        {"twice.txt", "2 places: tick one", "Ambiguous"},
        {"gone.txt", "Not found", ""},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.key);
        const QModelIndex row = rowOf(w, at(e.key));
        ASSERT_TRUE(row.isValid());
        const QString foundAt = QString(e.foundAt).contains('/') ? at(e.foundAt) : QString(e.foundAt);
        EXPECT_EQ(cell(row, frmMissingFiles::FoundAtColumn), foundAt);
        EXPECT_EQ(cell(row, frmMissingFiles::ConfidenceColumn), e.confidence);
    }
    EXPECT_TRUE(w->lblProgress->text().startsWith("3 of 4 found")) << w->lblProgress->text().toStdString();
    // The paths are cut at the columns' edges, where the paths of one folder look alike.
    EXPECT_EQ(cell(rowOf(w, at("moved.txt")), frmMissingFiles::FileNameColumn, Qt::ToolTipRole), at("moved.txt"));
    EXPECT_EQ(cell(rowOf(w, at("moved.txt")), frmMissingFiles::FoundAtColumn, Qt::ToolTipRole), at("new/moved.txt"));
    EXPECT_EQ(place(rowOf(w, at("twice.txt")), 0).data(Qt::ToolTipRole).toString(),
        place(rowOf(w, at("twice.txt")), 0).data().toString());

    // Every certain one in one step; the one whose new key is taken says so and stays.
    w->cmdApplyCertain->click();
    EXPECT_TRUE(keys().contains(at("new/moved.txt")));
    EXPECT_TRUE(keys().contains(at("taken.txt")));
    EXPECT_FALSE(rowOf(w, at("moved.txt")).isValid());
    ASSERT_TRUE(rowOf(w, at("taken.txt")).isValid());
    EXPECT_TRUE(cell(rowOf(w, at("taken.txt")), frmMissingFiles::NoteColumn).contains("already exists"));

    // An ambiguous one goes where the user ticks.
    const QModelIndex twice = rowOf(w, at("twice.txt"));
    ASSERT_EQ(placeCount(twice), 2);
    const QModelIndex chosen
        = place(twice, 0).data().toString() == at("b/twice.txt") ? place(twice, 0) : place(twice, 1);
    tick(chosen, Qt::Checked);
    w->cmdApplyTicked->click();
    rsDescriptions->seek(at("b/twice.txt"));
    ASSERT_FALSE(rsDescriptions->noMatch());
    EXPECT_EQ(rsDescriptions->text("Description"), "copied twice");
    EXPECT_EQ(rsDescriptions->text("Date Created"), "2024-03-01 00:00:00");

    // Delete asks first; No keeps, Yes deletes the selected only.
    select(w->lstMissing, rowOf(w, at("gone.txt")));
    {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::No);
        w->cmdDelete->click();
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].title, "Confirm Delete");
        EXPECT_TRUE(keys().contains(at("gone.txt")));
    }
    {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Yes);
        w->cmdDelete->click();
    }
    EXPECT_FALSE(keys().contains(at("gone.txt")));
    EXPECT_FALSE(rowOf(w, at("gone.txt")).isValid());
    EXPECT_TRUE(keys().contains(at("here.txt")));
}

TEST_F(MissingFilesTest, StopAndClosingEndTheSearchAtTheNextEntry)
{
    for (int i = 0; i < 300; ++i)
        QDir().mkpath(at(QStringLiteral("tree/%1/%2").arg(i % 17).arg(i)));
    writeFile(at("lost.txt"), "lost");
    describe(at("lost.txt"), "lost");
    QFile::remove(at("lost.txt"));

    frmMissingFiles* w = openFromBrowser();
    ASSERT_NE(w, nullptr);
    QTimer::singleShot(0, w->cmdStop, [w] {
        EXPECT_TRUE(w->isSearching());
        EXPECT_FALSE(w->cmdSearch->isEnabled());
        w->cmdStop->click();
    });
    w->cmdSearch->click();
    EXPECT_FALSE(w->isSearching());
    EXPECT_TRUE(w->lblProgress->text().startsWith("Search stopped")) << w->lblProgress->text().toStdString();
    EXPECT_TRUE(w->cmdSearch->isEnabled());
    ASSERT_TRUE(rowOf(w, at("lost.txt")).isValid());
    EXPECT_EQ(cell(rowOf(w, at("lost.txt")), frmMissingFiles::FoundAtColumn), "Not searched");

    QPointer<frmMissingFiles> closing = w;
    QTimer::singleShot(0, w, [w] { w->close(); });
    w->cmdSearch->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull()) << "the window goes once its search has returned";
}

// A long folder in the "Searching" line made the window wider than the screen, and it stayed so.
TEST_F(MissingFilesTest, ALongFolderInTheProgressLineKeepsTheWindowsWidth)
{
    QString deep = at("tree");
    for (int i = 0; i < 8; ++i)
        deep += '/' + QString(120, QChar('a' + i));
    QDir().mkpath(deep);
    // The search starts in the nearest folder that is there, and says so first.
    writeFile(deep + "/lost.txt", "lost");
    describe(deep + "/lost.txt", "lost");
    QFile::remove(deep + "/lost.txt");

    frmMissingFiles* w = openFromBrowser();
    ASSERT_NE(w, nullptr);
    const int width = w->width();
    int widest = width;
    QString longest, longestShown;
    bool withinWindow = true;
    auto watch = std::make_unique<QTimer>();
    QObject::connect(watch.get(), &QTimer::timeout, [&] {
        widest = std::max(widest, w->width());
        withinWindow = withinWindow && w->lblProgress->geometry().right() <= w->width();
        if (w->lblProgress->toolTip().size() > longest.size()) {
            longest = w->lblProgress->toolTip();
            longestShown = w->lblProgress->text();
        }
    });
    watch->start(0);
    w->cmdSearch->click();
    watch.reset();
    EXPECT_TRUE(longest.contains(deep)) << "the line cut at the edge carries its whole text: " << longest.toStdString();
    EXPECT_TRUE(longestShown.contains(QChar(0x2026))) << longestShown.toStdString();
    EXPECT_TRUE(withinWindow) << "the line ends at the window's edge";
    EXPECT_EQ(widest, width);
    EXPECT_EQ(w->width(), width);
}

TEST_F(MissingFilesTest, ADriveThatIsNotMountedIsListedApartAndCanBeDeletedFrom)
{
    const QString stick = at("stick");
    ScratchMount mount(stick);
    if (!mount.isMounted())
        GTEST_SKIP() << "this machine allows no mount here: " << mount.error();
    writeFile(stick + "/holiday.jpg", "sun");
    describe(stick + "/holiday.jpg", "on the stick");
    writeFile(at("lost.txt"), "lost");
    describe(at("lost.txt"), "lost");
    QFile::remove(at("lost.txt"));
    ASSERT_TRUE(mount.unmount());

    frmMissingFiles* w = openFromBrowser();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->lstMissing->model()->rowCount(), 1);
    EXPECT_EQ(w->lstMissing->model()->index(0, frmMissingFiles::FileNameColumn).data().toString(), at("lost.txt"));
    ASSERT_EQ(w->lstOffline->model()->rowCount(), 1);
    EXPECT_EQ(w->lstOffline->model()->index(0, 0).data().toString(), stick + "/holiday.jpg");
    EXPECT_EQ(w->lstOffline->model()->index(0, 1).data().toString(), "on the stick");

    select(w->lstOffline, w->lstOffline->model()->index(0, 0));
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Yes);
    w->cmdDelete->click();
    EXPECT_EQ(w->lstOffline->model()->rowCount(), 0);
    EXPECT_FALSE(keys().contains(stick + "/holiday.jpg"));
    EXPECT_TRUE(keys().contains(at("lost.txt")));
}

// Between Search and Apply, one place found is deleted, another gets a stranger's file of that
// name, and a third file goes back where it was: only the fourth is applied, and the others say so.
TEST_F(MissingFilesTest, ApplyLeavesWhatChangedSinceTheSearch)
{
    const QStringList names = {"deleted.txt", "replaced.txt", "back.txt", "holds.txt"};
    for (const QString& name : names) {
        writeFile(at("old/" + name), name.toUtf8());
        describe(at("old/" + name), name);
        moveFile(at("old/" + name), at("new/" + name));
    }
    frmMissingFiles* w = openFromBrowser();
    ASSERT_NE(w, nullptr);
    w->cmdSearch->click();
    EXPECT_TRUE(w->lblProgress->text().startsWith("4 of 4 found")) << w->lblProgress->text().toStdString();

    QFile::remove(at("new/deleted.txt"));
    writeFile(at("new/stranger"), "not the file found");
    moveFile(at("new/stranger"), at("new/replaced.txt"));
    moveFile(at("new/back.txt"), at("old/back.txt"));
    w->cmdApplyCertain->click();

    EXPECT_EQ(
        keys(), (QStringList{at("new/holds.txt"), at("old/back.txt"), at("old/deleted.txt"), at("old/replaced.txt")}));
    EXPECT_EQ(w->lblProgress->text(), "1 of 4 applied, 3 changed since the search");
    EXPECT_FALSE(rowOf(w, at("old/holds.txt")).isValid());
    for (const char* name : {"deleted.txt", "replaced.txt", "back.txt"}) {
        SCOPED_TRACE(name);
        const QModelIndex row = rowOf(w, at(QStringLiteral("old/") + name));
        ASSERT_TRUE(row.isValid());
        EXPECT_EQ(cell(row, frmMissingFiles::FoundAtColumn), "Changed since the search");
        EXPECT_TRUE(cell(row, frmMissingFiles::NoteColumn).contains("Search again")) << cell(row, 5).toStdString();
    }
    // Nothing of it is applied by a second click either.
    w->cmdApplyCertain->click();
    EXPECT_EQ(keys().size(), 4);
    EXPECT_TRUE(keys().contains(at("old/replaced.txt")));
}

// At a large scale the window was larger than the screen, at its top-left, with its close button
// off-screen. It fits the screen's available area and opens centred on the browser; Escape closes
// it; "Apply Ticked" is enabled only while something is ticked.
TEST_F(MissingFilesTest, TheWindowFitsTheScreenOpensOnTheBrowserAndAnswersEscape)
{
    writeFile(at("old/a.txt"), "a");
    describe(at("old/a.txt"), "a");
    moveFile(at("old/a.txt"), at("new/a.txt"));
    showFromActiveBrowser();
    frmMissingFiles* w = shown();
    ASSERT_NE(w, nullptr);
    const QRect area = w->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(w->frameGeometry())) << "within " << area.width() << "x" << area.height();
    const QPoint centre = w->frameGeometry().center();
    const QPoint browser = browserWindow()->frameGeometry().center();
    // Centred on the browser as far as the screen allows.
    const int slackX = std::max(0, (w->frameGeometry().width() - area.width()) / 2 + 1);
    EXPECT_LE(std::abs(centre.x() - browser.x()), std::max(slackX, std::abs(area.center().x() - browser.x()) + 1));
    EXPECT_FALSE(w->cmdApplyTicked->isEnabled()) << "nothing ticked";
    w->cmdSearch->click();
    const QModelIndex row = rowOf(w, at("old/a.txt")).siblingAtColumn(frmMissingFiles::FileNameColumn);
    ASSERT_TRUE(row.isValid());
    ASSERT_TRUE(row.flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(w->cmdApplyTicked->isEnabled());
    tick(row, Qt::Checked);
    EXPECT_TRUE(w->cmdApplyTicked->isEnabled());
    tick(row, Qt::Unchecked);
    EXPECT_FALSE(w->cmdApplyTicked->isEnabled());
    tick(row, Qt::Checked);
    w->cmdApplyTicked->click();
    EXPECT_EQ(w->lblProgress->text(), "1 of 1 applied") << "the status follows the apply";
    EXPECT_FALSE(w->cmdApplyTicked->isEnabled());

    w->lstMissing->setFocus();
    QTest::keyClick(w->lstMissing, Qt::Key_Escape);
    EXPECT_TRUE(w->isClosed());
}

// A screen reader found the unticked places of an ambiguous row not checkable, and both lists
// without names. It finds each place as a checkable cell, ticked or not, and the lists named.
TEST_F(MissingFilesTest, AScreenReaderFindsThePlacesToTick)
{
    writeFile(at("twice.txt"), "twice");
    describe(at("twice.txt"), "copied twice");
    copyKeepingTimes(at("twice.txt"), at("a/twice.txt"));
    copyKeepingTimes(at("twice.txt"), at("b/twice.txt"));
    QFile::remove(at("twice.txt"));
    frmMissingFiles* w = openFromBrowser();
    ASSERT_NE(w, nullptr);
    w->cmdSearch->click();
    const QModelIndex twice = rowOf(w, at("twice.txt"));
    ASSERT_TRUE(twice.isValid());
    ASSERT_EQ(placeCount(twice), 2);
    tick(place(twice, 1), Qt::Checked);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w->lstMissing);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), "Missing files");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w->lstOffline)->text(QAccessible::Name),
        "Files on drives that are not connected");
    struct Case {
        const char* place;
        bool checked;
    } cases[] = {{"a/twice.txt", false}, {"b/twice.txt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        QAccessibleInterface* cell = nullptr;
        for (int i = 0; i < list->childCount(); ++i)
            if (QAccessibleInterface* child = list->child(i); child && child->text(QAccessible::Name) == at(c.place))
                cell = child;
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(cell->state().checkable);
        EXPECT_EQ(bool(cell->state().checked), c.checked);
    }
}

// The two lists could not be sorted at all. A click on a header, Space on the focused header or
// Ctrl and the column's number sort them as the other lists sort: Last Seen by time, not by its
// text (which starts with the size), Confidence surest first; each row keeps its places and their
// ticks under it, and a list filled again keeps its order.
TEST_F(MissingFilesTest, TheListsSortAndEachRowKeepsItsPlacesAndTicks)
{
    struct File {
        const char* name;
        int bytes;
        int year;
    } files[] = {{"aaa.txt", 9000, 2001}, {"bbb.txt", 20000, 2010}, {"ccc.txt", 100000, 2005}};
    for (const File& f : files) {
        writeFile(at(f.name), QByteArray(f.bytes, 'x'));
        QFile file(at(f.name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(f.year, 6, 1), QTime(12, 0)), QFileDevice::FileModificationTime));
        file.close();
        describe(at(f.name), f.name);
    }
    copyKeepingTimes(at("aaa.txt"), at("a/aaa.txt"));
    copyKeepingTimes(at("aaa.txt"), at("b/aaa.txt"));
    QFile::remove(at("aaa.txt"));
    QFile::remove(at("bbb.txt"));
    moveFile(at("ccc.txt"), at("new/ccc.txt"));

    frmMissingFiles* w = openFromBrowser();
    ASSERT_NE(w, nullptr);
    w->cmdSearch->click();
    ASSERT_FALSE(w->isSearching());
    QTreeView* list = w->lstMissing;
    // Follows its row as the list sorts.
    const QPersistentModelIndex aaa = rowOf(w, at("aaa.txt"));
    ASSERT_TRUE(aaa.isValid());
    ASSERT_EQ(placeCount(aaa), 2);
    const QModelIndex ticked = place(aaa, 0).data().toString() == at("b/aaa.txt") ? place(aaa, 0) : place(aaa, 1);
    tick(ticked, Qt::Checked);
    const QString tickedPlace = ticked.data().toString();

    auto order = [&] {
        QStringList names;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            names << QFileInfo(list->model()->index(i, frmMissingFiles::FileNameColumn).data().toString()).fileName();
        return names.join(' ');
    };
    auto clickHeader = [&](int column) {
        QHeaderView* header = list->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    auto spaceOnHeader = [&](int column) {
        auto* header = static_cast<ListHeader*>(list->header());
        header->setFocus(Qt::TabFocusReason);
        header->setCurrentSection(column);
        QTest::keyClick(header, Qt::Key_Space);
    };
    auto ctrl = [&](int column) {
        list->setFocus();
        QTest::keyClick(list, Qt::Key(Qt::Key_1 + column), Qt::ControlModifier);
    };
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    struct Case {
        const char* name;
        std::function<void(int)> press;
        int column;
        const char* order;
    } cases[] = {
        {"a click on File Name", clickHeader, frmMissingFiles::FileNameColumn, "aaa.txt bbb.txt ccc.txt"},
        {"a click again reverses", clickHeader, frmMissingFiles::FileNameColumn, "ccc.txt bbb.txt aaa.txt"},
        {"Ctrl+3: Last Seen by time", ctrl, frmMissingFiles::LastSeenColumn, "aaa.txt ccc.txt bbb.txt"},
        {"Ctrl+3 again reverses", ctrl, frmMissingFiles::LastSeenColumn, "bbb.txt ccc.txt aaa.txt"},
        {"Space on Confidence", spaceOnHeader, frmMissingFiles::ConfidenceColumn, "ccc.txt aaa.txt bbb.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.press(c.column);
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(QFileInfo(cell(aaa, frmMissingFiles::FileNameColumn)).fileName(), "aaa.txt");
        ASSERT_EQ(placeCount(aaa), 2) << "the places stay under their row";
        EXPECT_TRUE(list->isExpanded(aaa));
        int tickedHere = 0;
        for (int i = 0; i < 2; ++i)
            if (tickOf(place(aaa, i)) == Qt::Checked)
                tickedHere += place(aaa, i).data().toString() == tickedPlace ? 1 : 100;
        EXPECT_EQ(tickedHere, 1) << "the tick stays on its place";
    }
    QAccessibleInterface* headers = QAccessible::queryAccessibleInterface(list->header());
    ASSERT_NE(headers, nullptr);
    ASSERT_EQ(headers->childCount(), list->model()->columnCount());
    EXPECT_EQ(headers->child(frmMissingFiles::ConfidenceColumn)->text(QAccessible::Description),
        "Sorted ascending. Ctrl+5 sorts by this column.");
    EXPECT_EQ(headers->child(frmMissingFiles::LastSeenColumn)->text(QAccessible::Description),
        "Ctrl+3 sorts by this column.");

    w->cmdApplyTicked->click();
    rsDescriptions->seek(tickedPlace);
    EXPECT_FALSE(rsDescriptions->noMatch()) << "the ticked place is the one applied";
    EXPECT_EQ(order(), "ccc.txt bbb.txt") << "filled again, the list keeps its order";
}

// The rows are a model's, which Delete addresses by their places in the sorted list: after a sort,
// Delete removes exactly the descriptions of the rows selected there (a moved folder's row all of
// its own), and the other rows keep their order.
TEST_F(MissingFilesTest, DeleteAfterASortRemovesTheSelectedRowsDescriptions)
{
    for (const char* name : {"dir/one.txt", "dir/two.txt", "gone1.txt", "gone2.txt", "gone3.txt", "gone4.txt"}) {
        writeFile(at(name), name);
        describe(at(name), name);
    }
    moveFile(at("dir/one.txt"), at("moved/one.txt"));
    moveFile(at("dir/two.txt"), at("moved/two.txt"));
    ASSERT_TRUE(QDir(at("dir")).removeRecursively());
    for (const char* name : {"gone1.txt", "gone2.txt", "gone3.txt", "gone4.txt"})
        QFile::remove(at(name));

    frmMissingFiles* w = openFromBrowser();
    ASSERT_NE(w, nullptr);
    w->cmdSearch->click();
    ASSERT_FALSE(w->isSearching());
    ASSERT_TRUE(rowOf(w, at("dir")).isValid()) << "one row for the folder that moved";
    EXPECT_TRUE(cell(rowOf(w, at("dir")), frmMissingFiles::NoteColumn).startsWith("A folder: 2"));

    QTreeView* list = w->lstMissing;
    list->setFocus();
    QTest::keyClick(list, Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_1, Qt::ControlModifier);
    auto order = [&] {
        QStringList names;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            names << QFileInfo(list->model()->index(i, frmMissingFiles::FileNameColumn).data().toString()).fileName();
        return names.join(' ');
    };
    ASSERT_EQ(order(), "gone4.txt gone3.txt gone2.txt gone1.txt dir");
    list->selectionModel()->clear();
    select(list, list->model()->index(1, 0));
    select(list, list->model()->index(4, 0));
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Yes);
    w->cmdDelete->click();

    EXPECT_EQ(keys(), (QStringList{at("gone1.txt"), at("gone2.txt"), at("gone4.txt")}));
    EXPECT_EQ(order(), "gone4.txt gone2.txt gone1.txt");
    EXPECT_EQ(w->lblMissing->text(), "&Missing (3):");
}
