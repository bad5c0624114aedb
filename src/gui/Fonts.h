#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace bw {

// The font a window was designed with, or, when the family is not installed (as "MS Sans Serif"
// never is on Linux), the system's UI font at the same size and style.
inline QFont designFont(const QString& family, double points, bool bold = false, bool italic = false)
{
    QFont font = QFontDatabase::hasFamily(family) ? QFont(family) : QGuiApplication::font();
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

} // namespace bw
