#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <utility>
#include <vector>

namespace bw {

// The store's pattern comparison over UTF-8 text: `*` any run of characters, `?` one character,
// `#` one digit, `[abc]`, `[a-z]` and `[!abc]` one character of (or not of) the list. Letters
// compare under Unicode simple case folding. Invalid UTF-8 bytes count as one character each.
class PatternMatcher {
public:
    // Returns false, with a reason in *error, for a pattern that cannot be used (an unclosed "[",
    // a range whose ends are reversed).
    bool compile(QByteArrayView utf8Pattern, QString* error);
    bool matches(QByteArrayView utf8Text) const;

private:
    enum class Kind { Literal, AnyOne, AnyRun, Digit, Set };
    struct Token {
        explicit Token(Kind k, char32_t c = 0)
            : kind(k)
            , ch(c)
        {
        }
        Kind kind;
        char32_t ch = 0; // Literal: folded code point
        bool negated = false; // Set
        std::vector<std::pair<char32_t, char32_t>> ranges; // Set: folded, inclusive
    };
    bool tokenMatches(const Token& t, char32_t folded) const;
    bool cannotMatch(QByteArrayView utf8Text) const;
    std::vector<Token> m_tokens;
    // The longest run of ASCII letters (folded) and other ASCII characters that every match holds
    // one after another: a text without it is passed over at a byte comparison a character,
    // without decoding and folding each.
    QByteArray m_run;
    // Whether the run holds a letter that a character beyond ASCII folds to (s, k).
    bool m_runFoldsFromBeyondAscii = false;
};

} // namespace bw
