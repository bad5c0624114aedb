#include "NameMatcher.h"

#include "text/Utf8.h"
#include "text/Wildcard.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace bw {

namespace {

// A byte that does not start a valid sequence decodes as U+FFFD; to keep "\xff" from matching
// "\xfe", such a byte is told apart by a value of its own, above the Unicode range.
char32_t foldedAt(QByteArrayView text, qsizetype& i)
{
    const qsizetype start = i;
    const char32_t c = utf8::decode(text, i);
    if (c == 0xFFFD && i == start + 1)
        return 0x110000 + static_cast<unsigned char>(text[start]);
    return utf8::fold(c);
}

} // namespace

NameMatcher::NameMatcher(QByteArrayView p)
{
    if (p == QByteArrayView("*.*")) {
        m_tokens.push_back(AnyRun);
        return;
    }
    for (qsizetype i = 0; i < p.size();) {
        if (p[i] == '*') {
            ++i;
            // A run of stars means the same as one, and one keeps the backtracking linear.
            if (m_tokens.empty() || m_tokens.back() != AnyRun)
                m_tokens.push_back(AnyRun);
        } else if (p[i] == '?') {
            ++i;
            m_tokens.push_back(AnyOne);
        } else {
            m_tokens.push_back(foldedAt(p, i));
        }
    }
    const bool starFirst = !m_tokens.empty() && m_tokens.front() == AnyRun;
    const bool starLast = m_tokens.size() > size_t(starFirst) && m_tokens.back() == AnyRun;
    QByteArray part;
    for (size_t t = starFirst; t < m_tokens.size() - size_t(starLast) && m_tokens[t] < 0x80; ++t)
        part += char(m_tokens[t]);
    if (!part.isEmpty() && part.size() == qsizetype(m_tokens.size()) - starFirst - starLast) {
        m_asciiPart = part;
        m_shape = starFirst ? (starLast ? Shape::Contains : Shape::Suffix) : (starLast ? Shape::Prefix : Shape::Exact);
        m_anyBytes = !part.contains('s') && !part.contains('k');
    }
}

namespace {

// Whether every byte is below 0x80, eight at a time: every name of a walk is looked at.
bool isAscii(QByteArrayView text)
{
    const char* p = text.data();
    const qsizetype n = text.size();
    std::uint64_t bits = 0;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        bits |= word;
    }
    for (; i < n; ++i)
        bits |= static_cast<unsigned char>(p[i]);
    return (bits & 0x8080808080808080ULL) == 0;
}

// Whether the ASCII `text` equals the lower-case ASCII `part` in any letter case. For a letter of
// the part, setting bit 5 of the text's byte lowers only its capital; other bytes compare as they
// are.
bool asciiEqualsAt(const char* text, QByteArrayView part)
{
    for (qsizetype k = 0; k < part.size(); ++k) {
        const char c = part[k];
        const char bit = c >= 'a' && c <= 'z' ? 0x20 : 0;
        if (char(text[k] | bit) != c)
            return false;
    }
    return true;
}

// Whether `name` holds `part` in any letter case, byte for byte.
bool containsAt(QByteArrayView name, QByteArrayView part)
{
    const char first = part[0];
    const char bit = first >= 'a' && first <= 'z' ? 0x20 : 0;
    const qsizetype last = name.size() - part.size();
    for (qsizetype i = 0; i <= last; ++i) {
        if (char(name[i] | bit) == first && asciiEqualsAt(name.data() + i, part))
            return true;
    }
    return false;
}

} // namespace

bool NameMatcher::matches(QByteArrayView text) const
{
    // Bytes below 0x80 are whole characters wherever they stand, and no byte of a longer sequence
    // is below 0x80; so where the part's bytes must stand decides the match, unless a character
    // there is beyond ASCII and might fold into the part: only the long s and the Kelvin sign do,
    // into "s" and "k" (see the constructor). What lies under a star is any run.
    std::optional<bool> found;
    const qsizetype m = m_asciiPart.size();
    const qsizetype n = text.size();
    switch (m_shape) {
    case Shape::General:
        break;
    case Shape::Exact:
        if (m_anyBytes || isAscii(text))
            found = n == m && asciiEqualsAt(text.data(), m_asciiPart);
        break;
    case Shape::Prefix:
        if (n < m)
            found = m_anyBytes ? std::optional<bool>(false) : std::nullopt;
        else if (m_anyBytes || isAscii(text.first(m)))
            found = asciiEqualsAt(text.data(), m_asciiPart);
        break;
    case Shape::Suffix:
        if (n < m)
            found = m_anyBytes ? std::optional<bool>(false) : std::nullopt;
        else if (m_anyBytes || isAscii(text.last(m)))
            found = asciiEqualsAt(text.data() + n - m, m_asciiPart);
        break;
    case Shape::Contains:
        if (m_anyBytes || isAscii(text))
            found = containsAt(text, m_asciiPart);
        break;
    }
    if (found)
        return *found;
    return wildcardMatch(
        m_tokens, text, [](char32_t t) { return t == AnyRun; },
        [](char32_t t, QByteArrayView text, qsizetype& i) {
            const char32_t c = foldedAt(text, i);
            return t == AnyOne || t == c;
        });
}

} // namespace bw
