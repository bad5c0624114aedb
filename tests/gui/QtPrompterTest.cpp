#include "qt/QtPrompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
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

namespace {

// Runs `inspect` on the box that `show` opens, then closes that box with its first button.
template <typename Show, typename Inspect> void inspectBox(Show show, Inspect inspect)
{
    bool inspected = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        inspect(*box);
        inspected = true;
        box->buttons().front()->click();
    });
    show();
    EXPECT_TRUE(inspected);
}

} // namespace

// The import asks about a file's dates while the hourglass is on; the box showed the hourglass.
TEST(QtPrompterBoxes, ShowTheArrowOverAnHourglass)
{
    QtPrompter prompter;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    inspectBox([&] { prompter.msgBox("Read the dates?", Prompter::YesNoCancel, "Import"); },
        [](QMessageBox&) { EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor); });
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A 100-line description once made a box of 1,486 pixels, with the question and the buttons below
// the screen's edge; a long text now scrolls inside a box that fits.
TEST(QtPrompterBoxes, StayWithinTheScreenWithTheirButtonsShown)
{
    QStringList lines;
    for (int i = 1; i <= 100; ++i)
        lines << QStringLiteral("Line %1 of a long description").arg(i);
    struct Case {
        const char* name;
        QString text;
    } cases[] = {
        {"a hundred lines", lines.join(QLatin1Char('\r'))},
        {"65,536 characters with blanks", QString(QStringLiteral("words and ")).repeated(6554).left(65536)},
        {"65,536 characters without a blank", QString(65536, QLatin1Char('x'))},
    };
    QtPrompter prompter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inspectBox(
            [&] { prompter.msgBox(c.text + "\r\rDo you want to modify this description?", Prompter::YesNo, {}); },
            [&](QMessageBox& box) {
                const QRect area = box.screen()->availableGeometry();
                EXPECT_TRUE(area.contains(box.frameGeometry())) << box.frameGeometry().height();
                for (QAbstractButton* button : box.buttons()) {
                    EXPECT_TRUE(button->isVisible());
                    EXPECT_TRUE(box.rect().contains(QRect(button->mapTo(&box, QPoint()), button->size())));
                }
            });
    }
}

// "Uninstall successful!" gave a box 166 pixels wide, whose title read "Blu…ise": Qt leaves 50
// pixels beside the title, where a window manager's title bar puts an icon and three buttons.
TEST(QtPrompterBoxes, AreAtLeastAsWideAsTheirTitle)
{
    QtPrompter prompter;
    for (const QString& title :
        {QStringLiteral("Blurbwise"), QStringLiteral("A title longer than the text below it")}) {
        SCOPED_TRACE(title.toStdString());
        inspectBox([&] { prompter.msgBox("Done.", Prompter::OkOnly, title); },
            [&](QMessageBox& box) {
                QFont bold = box.font();
                bold.setBold(true);
                EXPECT_GE(box.width(), QFontMetrics(bold).horizontalAdvance(title) + 96);
            });
    }
}

// The finder's "could not be opened" box came up in the middle of the screen: the program that the
// Open started had taken the focus, so no window of ours was active.
TEST(QtPrompterBoxes, AreCentredOnTheWindowTheyBelongTo)
{
    QtPrompter prompter;
    QWidget window;
    window.setGeometry(40, 60, 300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);

    inspectBox([&] { prompter.msgBox("It could not be opened.", Prompter::OkOnly, {}); },
        [&](QMessageBox& box) {
            EXPECT_EQ(box.parentWidget(), &window);
            const QPoint offset = box.frameGeometry().center() - window.frameGeometry().center();
            EXPECT_LE(offset.manhattanLength(), 4);
        });
}
