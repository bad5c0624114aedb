#include "store/PatternMatcher.h"

#include <gtest/gtest.h>

using bw::PatternMatcher;

TEST(PatternMatcher, Matches)
{
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"**", "", true},
        {"**", "anything at all", true},
        {"*holiday*", "Photos of the HOLIDAY 2019", true},
        {"*holiday*", "Photos of the holida", false},
        {"a*b", "a b", true},
        {"*a*b*", "xx a yy b zz", true},
        {"*a*b*", "b then a", false},
        {"?", "é", true}, // one character, not one byte
        {"??", "é", false},
        {"#", "7", true},
        {"#", "x", false},
        {"*[a-c]*", "xxBxx", true},
        {"*[a-c]*", "xxdxx", false},
        {"[!abc]", "d", true},
        {"[!abc]", "A", false},
        {"*[*]*", "a*b", true},
        {"[a-]", "-", true},
        {"x[]y", "xy", true},
        {"*É*", "café", true}, // case blind beyond ASCII
        {"*straße*", "STRASSE", false}, // simple folding only: ß is one character
        {"*'*", "it's", true},
        {"*\"*", "a \"quoted\" word", true},
        {"* two *", "one two three", true},
        {"* two *", "two", false},
        {"a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"?", "\xff", true}, // an invalid byte is one character
        {"a?c",
            "a\xff\xfe"
            "c",
            false},
        // A "[" that nothing closes is the bracket itself: it once matched every description.
        {"*[abc*", "see [abc] here", true},
        {"*[abc*", "abc", false},
        {"*[*", "no bracket at all", false},
        {"[", "[", true},
        {"*[a-*", "[a-z]", true},
        {"*[x*[ab]*", "[xb", true},
        // Letters beyond ASCII that fold to an ASCII one still match it.
        {"*dark*", "DAR\u212A room", true}, // KELVIN SIGN folds to k
        {"*dark*", "DARK room", true},
        {"*dark*", "DAR room", false},
        {"*ss*", "cro\u017F\u017F", true}, // LONG S folds to s
        {"*a?c*", "xxabcxx", true},
        {"*a?c*", "xxacxx", false},
        // Texts beyond ASCII are passed over by their ASCII bytes too, unless a long s or a Kelvin
        // sign could stand for a letter of the pattern.
        {"*signed*", "copie SIGNED été", true},
        {"*signed*", "copie signée été", false},
        {"*signed*", "été \u017Figned", true},
        {"*dark*", "été DAR\u212A", true},
        {"*dark*", "été DARK\u212A", true},
        {"*dar*", "été d\u212Aar", false},
        {"*abc*", "\u212A été ABC", true},
        {"*abc*", "\u212A été ab c", false},
        {"*é*abc*", "été xabcx", true},
        {"*abc*", "写真 abc", true},
        {"*abc*",
            "写真 a\xff"
            "bc",
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " ~ " << c.text);
        PatternMatcher m;
        QString error;
        ASSERT_TRUE(m.compile(c.pattern, &error)) << error.toStdString();
        EXPECT_EQ(m.matches(c.text), c.matches);
    }
}

TEST(PatternMatcher, RefusesBrokenPatterns)
{
    for (const char* pattern : {"*[z-a]*", "[b-a]"}) {
        PatternMatcher m;
        QString error;
        EXPECT_FALSE(m.compile(pattern, &error)) << pattern;
        EXPECT_TRUE(error.startsWith("Invalid pattern")) << pattern;
    }
}
