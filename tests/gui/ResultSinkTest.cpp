#include "finder/ResultSink.h"
#include "support/TestClock.h"
#include "widgets/ListView.h"

#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace bw;
using bw::test::TestClock;

namespace {

constexpr std::int64_t ms = 1'000'000;

class ResultSinkTest : public ::testing::Test {
protected:
    ResultSinkTest()
    {
        for (const char* header : {"Name", "In Folder", "Size", "Modified"})
            list->addColumn(header, 60);
        list->resize(300, 100);
        list->show();
        clock.now = 1000 * ms;
    }
    void found(const QString& name)
    {
        FoundRow row;
        row.bytes = name.toUtf8();
        row.rawFolder = row.folderText = "/f";
        row.rawEnd = row.nameEnd = std::uint32_t(row.bytes.size());
        row.bytes += "1 KB";
        row.sizeEnd = std::uint32_t(row.bytes.size());
        row.bytes += "1/17/2000";
        row.end = std::uint32_t(row.bytes.size());
        sink.addRow(std::move(row));
    }
    // Adds rows a flush at a time until they no longer all show.
    void fillTheList()
    {
        for (int i = 0; i < 100 && list->count() == sink.rowCount(); ++i) {
            found(QString("fill%1").arg(i));
            sink.flush();
        }
        ASSERT_LT(list->count(), sink.rowCount()) << "the list never became full";
        sink.flush(true);
    }

    TestClock clock;
    std::unique_ptr<ListView> list = std::make_unique<ListView>();
    QLabel progress;
    bool closing = false;
    ResultSink sink{list.get(), &progress, closing};
};

TEST_F(ResultSinkTest, RowsAndStatusReachTheWidgetsOnlyAtAFlush)
{
    found("a.txt");
    found("b.txt");
    sink.searching("/f");
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(sink.rowCount(), 2) << "waiting rows count towards the cap";
    EXPECT_EQ(progress.text(), "");
    sink.flush();
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->text(1), "a.txt");
    EXPECT_EQ(list->subItem(2, 1), "/f");
    EXPECT_EQ(list->subItem(2, 2), "1 KB");
    EXPECT_EQ(list->subItem(2, 3), "1/17/2000");
    EXPECT_EQ(list->rawName(2), "b.txt");
    EXPECT_EQ(list->userValue(2).toByteArray(), "/f");
    EXPECT_EQ(progress.text(), "Searching /f");
}

// A full list is announced to at most ten times a second; the end of the run hands over the rest.
TEST_F(ResultSinkTest, AFullListTakesRowsAtMostEveryTenthOfASecond)
{
    fillTheList();
    const qsizetype full = list->count();
    found("late.txt");
    clock.now += ResultSink::AnnounceInterval - ms;
    sink.flush();
    EXPECT_EQ(list->count(), full) << "too soon after the last announcement";
    clock.now += ms;
    sink.flush();
    EXPECT_EQ(list->count(), full + 1);
    found("last.txt");
    sink.flush(true);
    EXPECT_EQ(list->count(), full + 2) << "the end of the run waits for nothing";
}

TEST_F(ResultSinkTest, NothingReachesAClosingOrVanishedWindow)
{
    found("a.txt");
    sink.searching("/f");
    closing = true;
    sink.flush(true);
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(progress.text(), "");
    closing = false;
    list.reset();
    sink.flush(true);
    EXPECT_EQ(sink.rowCount(), 1) << "the rows wait, with no list to count";
    EXPECT_EQ(progress.text(), "");
}

TEST_F(ResultSinkTest, ThePumpDeliversBeforeThePendingEventsRun)
{
    FinderPump pump(sink);
    found("a.txt");
    qsizetype listedWhenEventsRan = -1;
    QTimer::singleShot(0, [&] { listedWhenEventsRan = list->count(); });
    pump.pumpEvents();
    EXPECT_EQ(listedWhenEventsRan, 1);
}

} // namespace
