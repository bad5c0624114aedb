#include "PatternMatcher.h"

#include "text/Utf8.h"
#include "text/Wildcard.h"

#include <cstring>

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
    m_runFoldsFromBeyondAscii = m_run.contains('s') || m_run.contains('k');
    return true;
}

namespace {

char asciiLower(char b)
{
    return b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b;
}

// Whether text holds the bytes of `sequence` (its lead byte found by memchr, which reads many
// bytes at a step).
bool holdsSequence(QByteArrayView text, QByteArrayView sequence)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (end - p >= sequence.size()) {
        p = static_cast<const char*>(std::memchr(p, sequence[0], size_t(end - p)));
        if (!p || end - p < sequence.size())
            return false;
        if (std::memcmp(p, sequence.data(), size_t(sequence.size())) == 0)
            return true;
        ++p;
    }
    return false;
}

// Whether text holds run (folded ASCII) with ASCII letters of either case. The places of the
// run's first letter in each case are found by memchr.
bool holdsRunIgnoringAsciiCase(QByteArrayView text, const QByteArray& run)
{
    const qsizetype n = run.size();
    if (text.size() < n)
        return false;
    const char lower = run[0];
    const char upper = lower >= 'a' && lower <= 'z' ? char(lower - 'a' + 'A') : lower;
    const char* const last = text.data() + (text.size() - n) + 1; // past the last place it may start
    auto next = [last](const char* from, char c) {
        return static_cast<const char*>(std::memchr(from, c, size_t(last - from)));
    };
    const char* atLower = next(text.data(), lower);
    const char* atUpper = upper != lower ? next(text.data(), upper) : nullptr;
    while (atLower || atUpper) {
        const bool takeLower = atLower && (!atUpper || atLower < atUpper);
        const char* at = takeLower ? atLower : atUpper;
        qsizetype k = 1;
        while (k < n && asciiLower(at[k]) == run[k])
            ++k;
        if (k == n)
            return true;
        if (takeLower)
            atLower = next(at + 1, lower);
        else
            atUpper = next(at + 1, upper);
    }
    return false;
}

} // namespace

bool PatternMatcher::cannotMatch(QByteArrayView text) const
{
    if (m_run.isEmpty())
        return false;
    // Only two characters beyond ASCII fold to ASCII: the long s (C5 BF) to s and the Kelvin sign
    // (E2 84 AA) to k. Every other byte of a multi-byte character is 0x80 or above, so elsewhere
    // the run can only stand in the text as ASCII bytes. A text holding one of the two goes to the
    // whole comparison when the run holds that letter.
    if (m_runFoldsFromBeyondAscii
        && (holdsSequence(text, QByteArrayView("\xC5\xBF")) || holdsSequence(text, QByteArrayView("\xE2\x84\xAA"))))
        return false;
    return !holdsRunIgnoringAsciiCase(text, m_run);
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
