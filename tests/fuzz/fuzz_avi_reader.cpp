// The AVI reader parses clip files: any bytes must give either nothing, with a reason, or a clip
// that keeps its own promises (sizes within the limits, every frame whole).
#include "media/AviClip.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString whyNot;
    const auto clip = bw::parseAviClip(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), &whyNot);
    if (!clip) {
        if (whyNot.isEmpty())
            std::abort();
        return 0;
    }
    if (clip->width <= 0 || clip->height <= 0 || clip->width > bw::AviLimits::MaxSide
        || clip->height > bw::AviLimits::MaxSide || clip->frameCount() > bw::AviLimits::MaxFrames)
        std::abort();
    const qsizetype frameBytes = qsizetype(clip->width) * clip->height;
    for (const QByteArray& frame : clip->frames)
        if (frame.size() != frameBytes)
            std::abort();
    for (int i = 0; i < 256; ++i)
        (void)clip->colourOf(quint8(i));
    return 0;
}
