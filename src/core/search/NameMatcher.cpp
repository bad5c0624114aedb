#include "NameMatcher.h"

#include "text/Utf8.h"
#include "text/Wildcard.h"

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
    }
}

namespace {

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// Whether the bytes of `text` are ASCII and equal the lower-case ASCII `part` in any letter case;
// nothing when they are not all ASCII.
std::optional<bool> asciiEquals(QByteArrayView text, QByteArrayView part)
{
    bool equal = text.size() == part.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return std::nullopt;
        equal = equal && lowerAscii(text[i]) == part[i];
    }
    return equal;
}

// Whether an ASCII name holds the lower-case ASCII `part` in any letter case; nothing when the
// name is not all ASCII.
std::optional<bool> asciiContains(QByteArrayView name, QByteArrayView part)
{
    const qsizetype n = name.size(), m = part.size();
    bool found = false;
    for (qsizetype i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(name[i]) >= 0x80)
            return std::nullopt;
        if (found || i + m > n || lowerAscii(name[i]) != part[0])
            continue;
        qsizetype k = 1;
        while (k < m && lowerAscii(name[i + k]) == part[k])
            ++k;
        found = k == m;
    }
    return found;
}

} // namespace

bool NameMatcher::matches(QByteArrayView text) const
{
    // Bytes below 0x80 are whole characters wherever they stand, so the part's characters are
    // the name's first or last bytes when those are ASCII; what lies under the star is any run.
    std::optional<bool> found;
    const qsizetype m = m_asciiPart.size();
    switch (m_shape) {
    case Shape::General:
        break;
    case Shape::Exact:
        found = asciiEquals(text, m_asciiPart);
        break;
    case Shape::Prefix:
        found = text.size() < m ? std::optional<bool>() : asciiEquals(text.first(m), m_asciiPart);
        break;
    case Shape::Suffix:
        found = text.size() < m ? std::optional<bool>() : asciiEquals(text.last(m), m_asciiPart);
        break;
    case Shape::Contains:
        found = asciiContains(text, m_asciiPart);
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
