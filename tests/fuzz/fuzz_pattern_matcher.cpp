// The description pattern matcher: the pattern is what a user types into the search box and the
// text any stored description, so both are outside input. The input is the pattern, a NUL, then
// the text (no NUL: the input is both). Besides not crashing, every answer must agree with a
// slow matcher written straight from the rules, which explores every way to match.
#include "store/PatternMatcher.h"
#include "text/Utf8.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

std::vector<char32_t> codePoints(QByteArrayView bytes)
{
    std::vector<char32_t> out;
    for (qsizetype i = 0; i < bytes.size();)
        out.push_back(bw::utf8::decode(bytes, i));
    return out;
}

struct ParsedSet {
    bool valid = true;
    bool closed = false;
    bool negated = false;
    size_t end = 0; // index past the closing ']'
    std::vector<std::pair<char32_t, char32_t>> ranges;
};

// p[at] is the code point after "[".
ParsedSet parseSet(const std::vector<char32_t>& p, size_t at)
{
    ParsedSet set;
    size_t j = at;
    if (j < p.size() && p[j] == U'!') {
        set.negated = true;
        ++j;
    }
    while (j < p.size()) {
        if (p[j] == U']') {
            set.closed = true;
            set.end = j + 1;
            return set;
        }
        const char32_t lo = bw::utf8::fold(p[j]);
        if (j + 2 < p.size() && p[j + 1] == U'-' && p[j + 2] != U']') {
            const char32_t hi = bw::utf8::fold(p[j + 2]);
            if (hi < lo)
                set.valid = false;
            set.ranges.push_back({lo, hi});
            j += 3;
        } else {
            set.ranges.push_back({lo, lo});
            ++j;
        }
    }
    return set;
}

class ReferenceMatcher {
public:
    explicit ReferenceMatcher(std::vector<char32_t> pattern)
        : m_p(std::move(pattern))
    {
    }

    bool valid() const
    {
        for (size_t i = 0; i < m_p.size(); ++i) {
            if (m_p[i] != U'[')
                continue;
            const ParsedSet set = parseSet(m_p, i + 1);
            if (!set.closed)
                continue; // the bracket itself
            if (!set.valid)
                return false;
            i = set.end - 1;
        }
        return true;
    }

    bool matches(const std::vector<char32_t>& text)
    {
        m_t = &text;
        m_memo.assign((m_p.size() + 1) * (text.size() + 1), Unknown);
        return at(0, 0);
    }

private:
    enum : char { Unknown, No, Yes };

    bool at(size_t pi, size_t ti)
    {
        char& memo = m_memo[pi * (m_t->size() + 1) + ti];
        if (memo == Unknown)
            memo = compute(pi, ti) ? Yes : No;
        return memo == Yes;
    }

    bool compute(size_t pi, size_t ti)
    {
        const std::vector<char32_t>& t = *m_t;
        const bool more = ti < t.size();
        if (pi == m_p.size())
            return !more;
        const char32_t c = more ? bw::utf8::fold(t[ti]) : 0;
        switch (m_p[pi]) {
        case U'*':
            return at(pi + 1, ti) || (more && at(pi, ti + 1));
        case U'?':
            return more && at(pi + 1, ti + 1);
        case U'#':
            return more && c >= U'0' && c <= U'9' && at(pi + 1, ti + 1);
        case U'[': {
            const ParsedSet set = parseSet(m_p, pi + 1);
            if (!set.closed) // a "[" that nothing closes is the bracket itself
                return more && c == U'[' && at(pi + 1, ti + 1);
            if (set.ranges.empty() && !set.negated)
                return at(set.end, ti); // "[]" takes no character
            if (!more)
                return false;
            bool in = false;
            for (const auto& [lo, hi] : set.ranges)
                in = in || (c >= lo && c <= hi);
            return in != set.negated && at(set.end, ti + 1);
        }
        default:
            return more && bw::utf8::fold(m_p[pi]) == c && at(pi + 1, ti + 1);
        }
    }

    std::vector<char32_t> m_p;
    const std::vector<char32_t>* m_t = nullptr;
    std::vector<char> m_memo;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* nul = size ? std::memchr(bytes, 0, size) : nullptr;
    const size_t patternSize = nul ? static_cast<const char*>(nul) - bytes : size;
    const QByteArrayView pattern(bytes, patternSize);
    const QByteArrayView text = nul ? QByteArrayView(bytes + patternSize + 1, size - patternSize - 1) : pattern;

    bw::PatternMatcher matcher;
    QString error;
    const bool compiled = matcher.compile(pattern, &error);
    ReferenceMatcher reference(codePoints(pattern));
    if (compiled != reference.valid())
        std::abort();
    if (!compiled) {
        if (!error.startsWith(QLatin1String("Invalid pattern")))
            std::abort();
        return 0;
    }
    const bool matched = matcher.matches(text);
    const std::vector<char32_t> textPoints = codePoints(text);
    // The reference is quadratic; past this size it would only slow the search down.
    if ((patternSize + 1) * (textPoints.size() + 1) <= 1 << 16) {
        if (reference.matches(textPoints) != matched)
            std::abort();
    }
    return 0;
}
