#include "qt/QtPrompter.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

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
                // The question sat at the end of the scrolled text, out of sight: it stays in view.
                auto* question = box.findChild<QLabel*>("questionLabel");
                ASSERT_NE(question, nullptr);
                EXPECT_EQ(question->text(), "Do you want to modify this description?");
                EXPECT_TRUE(question->isVisible());
                EXPECT_TRUE(box.rect().contains(QRect(question->mapTo(&box, QPoint()), question->size())));
            });
    }
}

// The edit box was one line, whatever the description held. A text with line breaks is edited as
// lines: Enter breaks a line, Ctrl+Enter (or OK) accepts, and the breaks come back as they were.
TEST(QtPrompterBoxes, ATextWithLineBreaksIsEditedAsLines)
{
    struct Case {
        const char* name;
        QString text;
        bool lines;
        QString typed; // at the end, before Ctrl+Enter
        QString result;
    } cases[] = {
        {"one line", "one line", false, "", "one line"},
        {"Windows line breaks", "first\r\nsecond", true, "", "first\r\nsecond"},
        {"line feeds", "first\nsecond", true, "", "first\nsecond"},
        {"a line added", "first\nsecond", true, "\nthird", "first\nsecond\nthird"},
    };
    QtPrompter prompter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool inspected = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            auto* edit = dialog->findChild<QPlainTextEdit*>();
            EXPECT_EQ(edit != nullptr && edit->isVisible(), c.lines);
            inspected = true;
            if (!edit) {
                dialog->accept();
                return;
            }
            edit->moveCursor(QTextCursor::End);
            for (QChar ch : c.typed) {
                if (ch == '\n')
                    QTest::keyClick(edit, Qt::Key_Return);
                else
                    QTest::keyClicks(edit, QString(ch));
            }
            QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
        });
        EXPECT_EQ(prompter.inputBox("Use the space below to modify the description for this file.", "Edit", c.text)
                      .toStdString(),
            c.result.toStdString());
        EXPECT_TRUE(inspected);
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
    // A window that is no widget of ours takes the focus, as the opened program's did.
    QWindow elsewhere;
    elsewhere.setGeometry(400, 300, 100, 100);
    elsewhere.show();
    elsewhere.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    ASSERT_EQ(QApplication::activeWindow(), nullptr);

    inspectBox([&] { prompter.msgBox("It could not be opened.", Prompter::OkOnly, {}); },
        [&](QMessageBox& box) {
            EXPECT_EQ(box.parentWidget(), &window);
            const QPoint offset = box.frameGeometry().center() - window.frameGeometry().center();
            EXPECT_LE(offset.manhattanLength(), 4);
        });
}

// A box without an icon kept an empty column for it beside the text.
TEST(QtPrompterBoxes, WithoutAnIconKeepNoColumnForIt)
{
    QtPrompter prompter;
    inspectBox([&] { prompter.msgBox("Are you sure?", Prompter::YesNo, "Confirm Delete"); },
        [&](QMessageBox& box) {
            auto* text = box.findChild<QLabel*>("qt_msgbox_label");
            ASSERT_NE(text, nullptr);
            // The text starts at the box's margin, not behind an empty icon's width.
            EXPECT_LE(text->mapTo(&box, QPoint()).x(), box.layout()->contentsMargins().left() + 8);
        });
}
