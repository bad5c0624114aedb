#pragma once

#include <QGuiApplication>
#include <QScreen>

namespace bw {

// Window layouts are designed in twips: 15 to a pixel at 96 logical DPI.
inline int twipsToPixels(double twips)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return int(twips / 15.0 * dpi / 96.0 + 0.5);
}

inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

} // namespace bw
