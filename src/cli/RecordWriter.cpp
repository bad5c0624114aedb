#include "RecordWriter.h"

#include <algorithm>
#include <array>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace bw::cli {

void appendEscaped(QByteArray& out, QByteArrayView bytes)
{
    // The letter after the backslash, by byte; 0 for a byte written as it is. A search prints
    // every description, so this runs over all the store's text.
    static constexpr std::array<char, 256> Escape = [] {
        std::array<char, 256> t{};
        t['\n'] = 'n';
        t['\r'] = 'r';
        t['\t'] = 't';
        t['\\'] = '\\';
        return t;
    }();
    const qsizetype start = out.size();
    out.resize(start + 2 * bytes.size());
    char* d = out.data() + start;
    const char* s = bytes.data();
    const char* const end = s + bytes.size();
    while (s < end) {
#ifdef __SSE2__
        // Sixteen bytes at a time while none of them needs an escape, which is nearly always.
        const __m128i newline = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), tab = _mm_set1_epi8('\t'),
                      backslash = _mm_set1_epi8('\\');
        while (end - s >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, newline), _mm_cmpeq_epi8(v, cr)),
                _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, backslash)));
            if (_mm_movemask_epi8(special) != 0)
                break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
            s += 16;
            d += 16;
        }
#endif
        for (const char* const stop = std::min(end, s + 16); s < stop; ++s) {
            if (const char e = Escape[static_cast<unsigned char>(*s)]) {
                *d++ = '\\';
                *d++ = e;
            } else {
                *d++ = *s;
            }
        }
    }
    out.truncate(d - out.constData());
}

void appendJsonString(QByteArray& out, QByteArrayView bytes)
{
    static const char hex[] = "0123456789abcdef";
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype run = 0;
    auto flushRun = [&](qsizetype i) { out.append(reinterpret_cast<const char*>(s) + run, i - run); };
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // A valid sequence is copied as it is; each byte of an invalid one becomes \udcXX.
            const int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            bool valid = len > 0 && c <= 0xF4 && i + len <= n;
            for (int k = 1; valid && k < len; ++k)
                valid = (s[i + k] & 0xC0) == 0x80;
            if (valid && len == 3) {
                const unsigned cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6);
                valid = cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF);
            } else if (valid && len == 4) {
                const unsigned cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12);
                valid = cp >= 0x10000 && cp <= 0x10FFFF;
            }
            if (valid) {
                i += len;
                continue;
            }
            flushRun(i);
            out.append("\\udc").append(hex[c >> 4]).append(hex[c & 0xF]);
            run = ++i;
            continue;
        }
        flushRun(i);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            out.append("\\u00").append(hex[c >> 4]).append(hex[c & 0xF]);
        }
        run = ++i;
    }
    flushRun(n);
}

void RecordWriter::begin()
{
    m_first = true;
    if (m_format == Format::Json)
        m_out.buffer().append('{');
}

void RecordWriter::separate(const char* name)
{
    QByteArray& out = m_out.buffer();
    if (m_format == Format::Json) {
        if (!m_first)
            out.append(',');
        out.append('"').append(name).append("\":");
    } else if (!m_first) {
        out.append('\t');
    }
    m_first = false;
}

void RecordWriter::field(const char* name, QByteArrayView bytes)
{
    separate(name);
    QByteArray& out = m_out.buffer();
    switch (m_format) {
    case Format::Plain:
        appendEscaped(out, bytes);
        break;
    case Format::Nul:
        out.append(bytes);
        break;
    case Format::Json:
        out.append('"');
        appendJsonString(out, bytes);
        out.append('"');
        break;
    }
}

void RecordWriter::nullField(const char* name)
{
    separate(name);
    if (m_format == Format::Json)
        m_out.buffer().append("null");
}

void RecordWriter::number(const char* name, qint64 value)
{
    separate(name);
    m_out.buffer().append(QByteArray::number(value));
}

void RecordWriter::boolean(const char* name, bool value)
{
    separate(name);
    m_out.buffer().append(value ? "true" : "false");
}

void RecordWriter::list(const char* name, const std::vector<QByteArray>& items)
{
    if (m_format != Format::Json) {
        for (const QByteArray& item : items)
            field(name, item);
        return;
    }
    separate(name);
    QByteArray& out = m_out.buffer();
    out.append('[');
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out.append(',');
        out.append('"');
        appendJsonString(out, items[i]);
        out.append('"');
    }
    out.append(']');
}

void RecordWriter::end()
{
    QByteArray& out = m_out.buffer();
    if (m_format == Format::Json)
        out.append("}\n");
    else
        out.append(m_format == Format::Nul ? '\0' : '\n');
    m_out.maybeFlush();
}

} // namespace bw::cli
