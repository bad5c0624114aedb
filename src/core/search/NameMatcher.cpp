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
    if (m_tokens.size() >= 3 && m_tokens.front() == AnyRun && m_tokens.back() == AnyRun) {
        QByteArray part;
        for (size_t t = 1; t + 1 < m_tokens.size() && m_tokens[t] < 0x80; ++t)
            part += char(m_tokens[t]);
        if (part.size() == qsizetype(m_tokens.size()) - 2)
            m_asciiPart = part;
    }
}

namespace {

// Whether an ASCII name holds the lower-case ASCII `part` in any letter case; nothing when the
// name is not all ASCII, which needs the full folding (the Kelvin sign folds to "k").
std::optional<bool> asciiContains(QByteArrayView name, QByteArrayView part)
{
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); };
    const qsizetype n = name.size(), m = part.size();
    bool found = false;
    for (qsizetype i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(name[i]) >= 0x80)
            return std::nullopt;
        if (found || i + m > n || lower(static_cast<unsigned char>(name[i])) != part[0])
            continue;
        qsizetype k = 1;
        while (k < m && lower(static_cast<unsigned char>(name[i + k])) == part[k])
            ++k;
        found = k == m;
    }
    return found;
}

} // namespace

bool NameMatcher::matches(QByteArrayView text) const
{
    if (!m_asciiPart.isEmpty()) {
        if (const std::optional<bool> found = asciiContains(text, m_asciiPart))
            return *found;
    }
    return wildcardMatch(
        m_tokens, text, [](char32_t t) { return t == AnyRun; },
        [](char32_t t, QByteArrayView text, qsizetype& i) {
            const char32_t c = foldedAt(text, i);
            return t == AnyOne || t == c;
        });
}

} // namespace bw
