#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace bw {

// A silent clip read from a RIFF AVI file with one 8-bit video stream, RLE8-compressed or
// uncompressed, decoded whole: every frame is width × height palette indices, rows top to bottom.
struct AviClip {
    int width = 0;
    int height = 0;
    quint32 microSecPerFrame = 0;
    // The colours the file declares, as 0xffRRGGBB. An index past the end stands for black.
    QList<quint32> palette;
    std::vector<QByteArray> frames;

    int frameCount() const { return int(frames.size()); }
    quint32 colourOf(quint8 index) const { return index < palette.size() ? palette[index] : 0xff000000u; }
};

// What a clip may cost, so that a small hostile file cannot make us allocate without end.
namespace AviLimits {
inline constexpr int MaxSide = 4096;
inline constexpr int MaxFrames = 0xFFFF; // frame numbers are 16 bits, 0xFFFF meaning "the last"
inline constexpr qint64 MaxDecodedBytes = 64 * 1024 * 1024;
inline constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;
} // namespace AviLimits

// Reads a whole AVI file held in memory. The bytes are untrusted: every chunk size, offset, frame
// size and run is checked. On any fault it returns nothing and, when whyNot is given, says what
// was wrong. Pure and reentrant: it touches nothing but its arguments.
std::optional<AviClip> parseAviClip(QByteArrayView bytes, QString* whyNot = nullptr);

// Reads the file at path (a regular file of at most MaxFileBytes, a Qt resource path included)
// and parses it; whyNot names the file.
std::optional<AviClip> readAviClipFile(const QString& path, QString* whyNot = nullptr);

} // namespace bw
