#include "PatternMatcher.h"

#include "text/Utf8.h"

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
    // Greedy match with a return point at the last star: every token but the star takes exactly
    // one character, so going back to the last star is enough.
    const qsizetype n = text.size();
    const size_t m = m_tokens.size();
    qsizetype ti = 0;
    size_t pi = 0;
    size_t starP = SIZE_MAX;
    qsizetype starT = 0;
    while (ti < n) {
        if (pi < m && m_tokens[pi].kind == Kind::AnyRun) {
            starP = pi++;
            starT = ti;
            continue;
        }
        if (pi < m) {
            qsizetype after = ti;
            char32_t c = utf8::fold(utf8::decode(text, after));
            if (tokenMatches(m_tokens[pi], c)) {
                ++pi;
                ti = after;
                continue;
            }
        }
        if (starP == SIZE_MAX)
            return false;
        pi = starP + 1;
        utf8::decode(text, starT);
        ti = starT;
    }
    while (pi < m && m_tokens[pi].kind == Kind::AnyRun)
        ++pi;
    return pi == m;
}

} // namespace bw
