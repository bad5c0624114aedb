#include "Utf8.h"

#include <QStringDecoder>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bw::utf8 {

void appendTo(QString& out, QByteArrayView utf8)
{
    // UTF-8 never takes fewer bytes than UTF-16 takes units, so the text is written into out's own
    // block and then cut to what was written. The decoder takes only what follows the first byte
    // that is not ASCII.
    const qsizetype at = out.size();
    const qsizetype size = utf8.size();
    out.resize(at + size + 1);
    char16_t* to = reinterpret_cast<char16_t*>(out.data()) + at;
    const auto* in = reinterpret_cast<const uchar*>(utf8.data());
    qsizetype i = 0;
#if defined(__SSE2__)
    for (const __m128i zero = _mm_setzero_si128(); i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(bytes))
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (quint64 word; i + 8 <= size; i += 8) {
        std::memcpy(&word, in + i, 8);
        if (word & 0x8080808080808080u)
            break;
        for (int k = 0; k < 8; ++k)
            to[i + k] = in[i + k];
    }
    for (; i < size && in[i] < 0x80; ++i)
        to[i] = in[i];
    const QChar* end = reinterpret_cast<const QChar*>(to + i);
    if (i < size) {
        // A mark is dropped only at the very start; past ASCII it is a character like any other.
        QStringDecoder decoder(QStringDecoder::Utf8,
            QStringDecoder::Flag::Stateless
                | (i > 0 ? QStringDecoder::Flag::ConvertInitialBom : QStringDecoder::Flag::Default));
        end = decoder.appendToBuffer(reinterpret_cast<QChar*>(to + i), utf8.sliced(i));
    }
    out.truncate(end - out.constData());
}

} // namespace bw::utf8
