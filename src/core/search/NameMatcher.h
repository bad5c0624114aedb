#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace bw {

// The finder's wildcard match of a file name, as the file enumeration of the old platform did it:
// `*` is any run of characters, `?` exactly one character (a UTF-8 sequence, not a byte), every
// other character stands for itself, letters compare under Unicode simple case folding, and the
// pattern "*.*" matches every name, with or without a dot. There is no escape and no character
// set: "[" and "#" are ordinary characters in file names. Both the pattern and the name are bytes
// meant as UTF-8; a byte that is not part of a valid sequence counts as one character and matches
// only `?`, `*` or the same byte. Every pattern is valid. Matching takes time linear in the name
// for each star of the pattern, never exponential.
class NameMatcher {
public:
    explicit NameMatcher(QByteArrayView utf8Pattern);
    bool matches(QByteArrayView name) const;

private:
    // A folded code point, or one of these for the wildcards (no code point is this large).
    static constexpr char32_t AnyRun = 0xFFFFFFFF;
    static constexpr char32_t AnyOne = 0xFFFFFFFE;
    std::vector<char32_t> m_tokens;
    // The common searches, "*text*", "*.ext", "text*" and "text" with an ASCII text, compare that
    // text in lower case directly with the bytes of a name where it must stand. When the text
    // holds "k" or "s", into which the Kelvin sign and the long s fold, a name whose bytes there
    // are not ASCII takes the long way.
    enum class Shape : unsigned char { General, Exact, Prefix, Suffix, Contains };
    Shape m_shape = Shape::General;
    bool m_anyBytes = false;
    QByteArray m_asciiPart;
};

} // namespace bw
