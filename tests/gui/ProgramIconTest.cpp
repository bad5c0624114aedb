#include "ProgramIcon.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace bw;

TEST(ProgramIcon, IsAWhiteLetterOnANavyDiscAtEverySize)
{
    const QIcon icon = programIcon();
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}}));
    for (const QSize& size : icon.availableSizes()) {
        SCOPED_TRACE(size.width());
        const QImage image = icon.pixmap(size).toImage();
        ASSERT_EQ(image.size(), size);
        const auto at
            = [&](double x, double y) { return image.pixelColor(int(x * size.width()), int(y * size.height())); };
        EXPECT_EQ(at(0, 0).alpha(), 0) << "outside the disc";
        EXPECT_EQ(at(0.2, 0.5), QColor("#12306e")) << "the disc";
        EXPECT_EQ(at(0.5, 0.6), QColor(Qt::white)) << "the stem of the i";
        EXPECT_EQ(at(0.5, 0.27), QColor(Qt::white)) << "its dot";
        if (size.width() >= 32) { // at 16 px the gap is less than a pixel
            EXPECT_EQ(at(0.5, 0.39), QColor("#12306e")) << "between dot and stem";
        }
    }
}
