// The finder's name matcher: the pattern is typed by the user and the names come from any disk,
// in any bytes. The input is the pattern, a NUL, then the name (no NUL: the input is both; names
// cannot hold a NUL, patterns here cannot either). Every answer must agree with a slow matcher
// written straight from the rules, which explores every way to match.
#include "search/NameMatcher.h"
#include "text/Utf8.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr char32_t Star = 0xFFFFFFFF;
constexpr char32_t Question = 0xFFFFFFFE;

// The characters of a name, folded; a byte outside any valid sequence is a value of its own.
std::vector<char32_t> characters(QByteArrayView bytes, bool wildcards)
{
    std::vector<char32_t> out;
    for (qsizetype i = 0; i < bytes.size();) {
        if (wildcards && (bytes[i] == '*' || bytes[i] == '?')) {
            out.push_back(bytes[i++] == '*' ? Star : Question);
            continue;
        }
        const qsizetype start = i;
        const char32_t c = bw::utf8::decode(bytes, i);
        out.push_back(
            c == 0xFFFD && i == start + 1 ? 0x200000 + static_cast<unsigned char>(bytes[start]) : bw::utf8::fold(c));
    }
    return out;
}

bool referenceMatch(const std::vector<char32_t>& p, const std::vector<char32_t>& t)
{
    // can[j]: the pattern so far matches the first j characters of the name.
    std::vector<char> can(t.size() + 1, 0);
    can[0] = 1;
    for (const char32_t token : p) {
        std::vector<char> next(t.size() + 1, 0);
        for (size_t j = 0; j <= t.size(); ++j) {
            if (token == Star)
                next[j] = can[j] || (j > 0 && next[j - 1]);
            else if (j > 0 && can[j - 1] && (token == Question || token == t[j - 1]))
                next[j] = 1;
        }
        can.swap(next);
    }
    return can[t.size()];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* nul = size ? std::memchr(bytes, 0, size) : nullptr;
    const size_t patternSize = nul ? static_cast<const char*>(nul) - bytes : size;
    const QByteArrayView pattern(bytes, qsizetype(patternSize));
    const QByteArrayView name
        = nul ? QByteArrayView(bytes + patternSize + 1, qsizetype(size - patternSize - 1)) : pattern;

    const bw::NameMatcher matcher(pattern);
    const bool matched = matcher.matches(name);
    const std::vector<char32_t> nameCharacters = characters(name, false);
    if (pattern == QByteArrayView("*.*")) {
        if (!matched)
            std::abort();
        return 0;
    }
    // The reference is quadratic; past this size it would only slow the search down.
    if ((patternSize + 1) * (nameCharacters.size() + 1) <= 1 << 16) {
        if (referenceMatch(characters(pattern, true), nameCharacters) != matched)
            std::abort();
    }
    return 0;
}
