#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>

namespace bw::utf8 {

// Decodes the code point at text[i] and moves i past it. A byte that does not start a valid
// sequence decodes as U+FFFD and takes one byte, so any byte string can be walked.
// Appends text as UTF-8: the ASCII of cell texts byte by byte, without a buffer in between.
inline void append(QByteArray& out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char* p = out.data() + start;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            out.resize(start + i);
            out.append(text.sliced(i).toUtf8());
            return;
        }
        p[i] = char(c);
    }
}

inline char32_t decode(QByteArrayView text, qsizetype& i)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const qsizetype n = text.size();
    unsigned char b = s[i];
    if (b < 0x80) {
        ++i;
        return b;
    }
    int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (len == 0 || b > 0xF4 || i + len > n) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = b & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        unsigned char c = s[i + k];
        if ((c & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms and surrogates are not characters.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

// Unicode simple case folding, with a fast path for ASCII.
inline char32_t fold(char32_t c)
{
    if (c < 0x80)
        return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

// Decodes utf8 onto the end of out, exactly as out += QString::fromUtf8(utf8) would (a
// byte-order mark is dropped at the very start of utf8, and only there; an invalid sequence
// becomes U+FFFD), but straight into out's own block: reserve room in out first and a fill makes
// one block a row. ASCII, most texts, is widened sixteen or eight bytes at a time.
//
// Qt 6.5's QString::append(QUtf8StringView) decodes in place the same way and can replace this
// once the supported Qt reaches 6.5 (Debian 12 has 6.4).
void appendTo(QString& out, QByteArrayView utf8);

} // namespace bw::utf8
