#include "qt/QtEventPump.h"
#include "support/TestClock.h"

#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace bw;
using bw::test::TestClock;

TEST(QtEventPump, RunsPendingEventsAndCountsTheOpenWindows)
{
    TestClock clock(TestClock::EveryPump);
    QtEventPump pump;
    const int before = pump.pumpEvents();

    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    QWidget window;
    window.show();
    QDialog dialog(&window);
    dialog.show();
    QWidget tip(nullptr, Qt::ToolTip);
    tip.show();
    EXPECT_EQ(pump.pumpEvents(), before + 2) << "a window and a dialog; a tooltip is no window";
    EXPECT_TRUE(ran);

    dialog.hide();
    window.hide();
    EXPECT_EQ(pump.pumpEvents(), before);
}
