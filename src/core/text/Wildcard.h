#pragma once

#include "text/Utf8.h"

#include <QByteArrayView>

#include <cstdint>
#include <vector>

namespace bw {

// The match loop of the wildcard matchers (the store's patterns and the finder's names) over
// UTF-8 text. isRun(token) tells a star, which stands for any run of characters; every other
// token takes exactly one character: takes(token, text, i) reads the character at i, moves i past
// it and says whether the token accepts it. The match is greedy with one return point at the last
// star, which is enough because no other token takes more than one character; so the time is
// linear in the text for each star, never exponential.
template <typename Token, typename IsRun, typename Takes>
bool wildcardMatch(const std::vector<Token>& tokens, QByteArrayView text, IsRun isRun, Takes takes)
{
    const qsizetype n = text.size();
    const size_t m = tokens.size();
    qsizetype ti = 0;
    size_t pi = 0;
    size_t starP = SIZE_MAX;
    qsizetype starT = 0;
    while (ti < n) {
        if (pi < m && isRun(tokens[pi])) {
            // A final star takes whatever is left, so the rest need not be read: every row of
            // "Show All", and the tail of every search for a part of a name or a text.
            if (pi + 1 == m)
                return true;
            starP = pi++;
            starT = ti;
            continue;
        }
        if (pi < m) {
            qsizetype after = ti;
            if (takes(tokens[pi], text, after)) {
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
    while (pi < m && isRun(tokens[pi]))
        ++pi;
    return pi == m;
}

} // namespace bw
