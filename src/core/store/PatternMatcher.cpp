#include "PatternMatcher.h"

#include "text/Utf8.h"
#include "text/Wildcard.h"

namespace bw {

bool PatternMatcher::compile(QByteArrayView p, QString* error)
{
    m_tokens.clear();
    qsizetype i = 0;
    auto next = [&]() { return utf8::decode(p, i); };
    while (i < p.size()) {
        char32_t c = next();
        switch (c) {
        case U'*':
            // Runs of stars mean the same as one, and one keeps the backtracking linear.
            if (m_tokens.empty() || m_tokens.back().kind != Kind::AnyRun)
                m_tokens.emplace_back(Kind::AnyRun);
            break;
        case U'?':
            m_tokens.emplace_back(Kind::AnyOne);
            break;
        case U'#':
            m_tokens.emplace_back(Kind::Digit);
            break;
        case U'[': {
            // A "[" that no "]" closes is what a person types when looking for the bracket
            // itself, so it is read as that character, and the rest of the pattern as usual.
            if (p.sliced(i).indexOf(']') < 0) {
                m_tokens.emplace_back(Kind::Literal, U'[');
                break;
            }
            Token set(Kind::Set);
            bool closed = false;
            bool first = true;
            while (i < p.size()) {
                char32_t m = next();
                if (m == U']') {
                    closed = true;
                    break;
                }
                if (first && m == U'!') {
                    set.negated = true;
                    first = false;
                    continue;
                }
                first = false;
                char32_t lo = utf8::fold(m);
                char32_t hi = lo;
                qsizetype save = i;
                if (i < p.size() && next() == U'-' && i < p.size()) {
                    qsizetype save2 = i;
                    char32_t end = next();
                    if (end == U']') {
                        // "a-]": the dash is literal and the list ends here.
                        i = save2;
                        set.ranges.push_back({lo, lo});
                        lo = hi = U'-';
                    } else {
                        hi = utf8::fold(end);
                        if (hi < lo) {
                            if (error)
                                *error = QStringLiteral("Invalid pattern: the range in \"[...]\" runs backwards");
                            return false;
                        }
                    }
                } else {
                    i = save;
                }
                set.ranges.push_back({lo, hi});
            }
            if (!closed) {
                if (error)
                    *error = QStringLiteral("Invalid pattern: \"[\" has no closing \"]\"");
                return false;
            }
            // "[]" matches the empty text, so it adds no token.
            if (!set.ranges.empty() || set.negated)
                m_tokens.push_back(std::move(set));
            break;
        }
        default:
            m_tokens.emplace_back(Kind::Literal, utf8::fold(c));
        }
    }
    m_run.clear();
    QByteArray run;
    for (const Token& t : m_tokens) {
        if (t.kind == Kind::Literal && t.ch < 0x80) {
            run += char(t.ch);
            continue;
        }
        if (run.size() > m_run.size())
            m_run = run;
        run.clear();
    }
    if (run.size() > m_run.size())
        m_run = run;
    return true;
}

bool PatternMatcher::cannotMatch(QByteArrayView text) const
{
    const qsizetype n = m_run.size();
    if (n == 0)
        return false;
    // Beyond ASCII, characters such as the Kelvin sign fold to ASCII letters: such a text goes to
    // the whole comparison.
    for (const char b : text) {
        if (uchar(b) >= 0x80)
            return false;
    }
    auto lower = [](char b) { return b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b; };
    for (qsizetype i = 0; i + n <= text.size(); ++i) {
        qsizetype k = 0;
        while (k < n && lower(text[i + k]) == m_run[k])
            ++k;
        if (k == n)
            return false;
    }
    return true;
}

bool PatternMatcher::tokenMatches(const Token& t, char32_t folded) const
{
    switch (t.kind) {
    case Kind::Literal:
        return t.ch == folded;
    case Kind::AnyOne:
        return true;
    case Kind::Digit:
        return folded >= U'0' && folded <= U'9';
    case Kind::Set: {
        bool in = false;
        for (const auto& [lo, hi] : t.ranges) {
            if (folded >= lo && folded <= hi) {
                in = true;
                break;
            }
        }
        return in != t.negated;
    }
    case Kind::AnyRun:
        break;
    }
    return false;
}

bool PatternMatcher::matches(QByteArrayView text) const
{
    if (cannotMatch(text))
        return false;
    return wildcardMatch(
        m_tokens, text, [](const Token& t) { return t.kind == Kind::AnyRun; },
        [this](const Token& t, QByteArrayView text, qsizetype& i) {
            return tokenMatches(t, utf8::fold(utf8::decode(text, i)));
        });
}

} // namespace bw
