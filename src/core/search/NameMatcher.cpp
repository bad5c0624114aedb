#include "NameMatcher.h"

#include "text/Utf8.h"
#include "text/Wildcard.h"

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
}

bool NameMatcher::matches(QByteArrayView text) const
{
    return wildcardMatch(
        m_tokens, text, [](char32_t t) { return t == AnyRun; },
        [](char32_t t, QByteArrayView text, qsizetype& i) {
            const char32_t c = foldedAt(text, i);
            return t == AnyOne || t == c;
        });
}

} // namespace bw
