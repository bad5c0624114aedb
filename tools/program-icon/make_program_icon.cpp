// Draws the program icon, a white letter i on a navy disc, as the SVG and the PNGs that
// resources/icons holds. The letter is drawn from shapes rather than a font, so that the picture
// does not depend on the fonts of the machine that makes it, and the SVG and every PNG show the
// same geometry.
//
// Usage: make_program_icon OUTPUT_FOLDER   (normally resources/icons)
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// The geometry, in a 128 × 128 box.
constexpr double Box = 128;
constexpr double DiscRadius = 62;
constexpr double DotCentreY = 35;
constexpr double DotRadius = 11;
constexpr double StemLeft = 53, StemTop = 54, StemWidth = 22, StemHeight = 46, StemCorner = 4;
const char* const Navy = "#12306e";
const char* const White = "#ffffff";

const int PngSizes[] = {16, 32, 48, 64, 128};

QByteArray svg()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
                          "viewBox=\"0 0 %1 %1\">\n"
                          "  <circle cx=\"%2\" cy=\"%2\" r=\"%3\" fill=\"%4\"/>\n"
                          "  <circle cx=\"%2\" cy=\"%5\" r=\"%6\" fill=\"%7\"/>\n"
                          "  <rect x=\"%8\" y=\"%9\" width=\"%10\" height=\"%11\" rx=\"%12\" fill=\"%7\"/>\n"
                          "</svg>\n")
        .arg(Box)
        .arg(Box / 2)
        .arg(DiscRadius)
        .arg(QLatin1String(Navy))
        .arg(DotCentreY)
        .arg(DotRadius)
        .arg(QLatin1String(White))
        .arg(StemLeft)
        .arg(StemTop)
        .arg(StemWidth)
        .arg(StemHeight)
        .arg(StemCorner)
        .toUtf8();
}

QImage png(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / Box, size / Box);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QLatin1String(Navy)));
    painter.drawEllipse(QPointF(Box / 2, Box / 2), DiscRadius, DiscRadius);
    painter.setBrush(QColor(QLatin1String(White)));
    painter.drawEllipse(QPointF(Box / 2, DotCentreY), DotRadius, DotRadius);
    QPainterPath stem;
    stem.addRoundedRect(QRectF(StemLeft, StemTop, StemWidth, StemHeight), StemCorner, StemCorner);
    painter.drawPath(stem);
    return image;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString name = QStringLiteral("org.blurbwise.Blurbwise");
    bool ok = QDir().mkpath(out.filePath(QStringLiteral("scalable")))
        && writeFile(out.filePath(QStringLiteral("scalable/%1.svg").arg(name)), svg());
    for (int size : PngSizes) {
        const QString folder = out.filePath(QStringLiteral("%1x%1").arg(size));
        ok = ok && QDir().mkpath(folder) && png(size).save(folder + QStringLiteral("/%1.png").arg(name), "PNG");
    }
    if (!ok) {
        std::fprintf(stderr, "cannot write the icon into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
