#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace bw::test {

// A small AVI clip written byte by byte, so that tests can make good and broken clips of every
// kind. The frame chunks are given as they are to be stored (RLE8 codes or padded rows).
struct AviSpec {
    int width = 5;
    int height = 3;
    bool topDown = false; // a negative height in the bitmap header
    quint32 compression = 1; // 0 uncompressed, 1 RLE8
    QList<quint32> palette; // 0xRRGGBB
    quint32 microSecPerFrame = 100000;
    quint32 scale = 1;
    quint32 rate = 10;
    std::vector<QByteArray> frames;
};

QByteArray buildAvi(const AviSpec& spec);

// The search clip as committed in resources/.
QString searchClipPath();
QByteArray searchClipBytes();

// Overwrites four little-endian bytes at the given offset.
void patch32(QByteArray& bytes, qsizetype at, quint32 value);

} // namespace bw::test
