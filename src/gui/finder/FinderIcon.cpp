#include "FinderIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace bw {

namespace {

QPixmap drawFinderIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    const QPen outline(QColor(0x8a, 0x5a, 0x00), 1.0);

    // The folder: its tab, then the body over it, in the lower left.
    p.setPen(outline);
    p.setBrush(QColor(0xe0, 0xa8, 0x1e));
    QPainterPath tab;
    tab.moveTo(2, 12);
    tab.lineTo(2, 9);
    tab.lineTo(9, 9);
    tab.lineTo(11, 11);
    tab.lineTo(20, 11);
    tab.lineTo(20, 13);
    p.drawPath(tab);
    p.setBrush(QColor(0xfb, 0xd3, 0x4c));
    p.drawRoundedRect(QRectF(2, 12.5, 22, 15.5), 1.5, 1.5);

    // The magnifying glass over it: handle, rim, and a pale lens.
    p.setPen(QPen(QColor(0x3c, 0x3c, 0x3c), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(25.5, 15.5), QPointF(30, 20));
    p.setPen(QPen(QColor(0x50, 0x50, 0x58), 2.2));
    p.setBrush(QColor(0xcf, 0xe8, 0xff, 0xd8));
    p.drawEllipse(QPointF(20, 10), 6.5, 6.5);
    p.setPen(QPen(QColor(255, 255, 255, 0xd0), 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(16, 6, 8, 8), 100 * 16, 70 * 16);
    return pixmap;
}

} // namespace

QIcon finderIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(drawFinderIcon(size));
    return icon;
}

} // namespace bw
