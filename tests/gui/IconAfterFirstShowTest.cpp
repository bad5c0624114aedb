#include "qt/IconAfterFirstShow.h"
#include "ProgramIcon.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace bw;

namespace {

// Notes whether the application had its icon when the dialog was first painted.
class PaintWatchingDialog : public QDialog {
public:
    std::optional<bool> iconAtFirstPaint;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!iconAtFirstPaint)
            iconAtFirstPaint = !QApplication::windowIcon().isNull();
        QDialog::paintEvent(event);
    }
};

} // namespace

TEST(IconAfterFirstShow, ComesAfterTheFirstDialogsPaintAndNotForTheSplash)
{
    ASSERT_TRUE(QApplication::windowIcon().isNull());
    auto filter = std::make_unique<IconAfterFirstShow>();

    QWidget splash(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    splash.resize(100, 40);
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    QTest::qWait(20);
    EXPECT_TRUE(QApplication::windowIcon().isNull()) << "the splash is not the first box";

    PaintWatchingDialog dialog;
    dialog.resize(200, 100);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::windowIcon().isNull(); }, 5000));
    EXPECT_EQ(dialog.iconAtFirstPaint, std::optional<bool>(false));
    const QList<QSize> sizes = programIcon().availableSizes();
    EXPECT_EQ(QApplication::windowIcon().availableSizes(), sizes);
    EXPECT_EQ(dialog.windowIcon().availableSizes(), sizes) << "a window shown before takes it too";
    EXPECT_EQ(splash.windowIcon().availableSizes(), sizes);

    QDialog later;
    EXPECT_EQ(later.windowIcon().availableSizes(), sizes);

    QApplication::setWindowIcon(QIcon());
}
