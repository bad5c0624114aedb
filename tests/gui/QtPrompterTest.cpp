#include "qt/QtPrompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace bw;

// bench/run times the describe mode up to its first dialog through this hook; it must close the
// first dialog as Esc would, once it is on screen, and leave every later dialog to the user.
TEST(QtPrompterBenchmarkHook, ClosesOnlyTheFirstDialogOnceItIsShown)
{
    qputenv("BLURBWISE_BENCH_CLOSE_FIRST_DIALOG", "1");
    QtPrompter prompter;
    qunsetenv("BLURBWISE_BENCH_CLOSE_FIRST_DIALOG");

    EXPECT_EQ(prompter.inputBox("Type here", "First", "kept?"), QString());

    bool secondStayedOpen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
        QCoreApplication::processEvents();
        secondStayedOpen = box->isVisible();
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(prompter.msgBox("Second?", Prompter::YesNo, "Second"), Prompter::Yes);
    EXPECT_TRUE(secondStayedOpen);
}
