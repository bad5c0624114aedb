#include "search/NameMatcher.h"
#include "search/FindRequest.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

using namespace bw;

TEST(NameMatcher, Matches)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "README", true}, // every name, with or without a dot
        {"*.*", ".hidden", true},
        {"*.*", "a.b.c", true},
        {"*", "anything", true},
        {"readme.txt", "README.TXT", true},
        {"readme.txt", "readme.txt.bak", false},
        {"*read*", "Unread mail", true},
        {"*read*", "rea d", false},
        // "*text*" with ASCII text is looked for directly in ASCII names; others take the long way.
        {"*abc*", "xxABcyy", true},
        {"*abc*", "ab_c abd", false},
        {"*abc*", "abc", true},
        {"*abc*", "ab", false},
        {"*aab*", "aaab", true},
        {"*abc*", "caf\xc3\xa9 ABC", true},
        {"*k*", "\xe2\x84\xaa", true}, // the Kelvin sign folds to "k"
        {"*k*", "\xe2\x84\xab", false},
        {"*.doc", "letter.DOC", true},
        {"*.doc", "letter.docx", false},
        // So are "*.ext", "text*" and "text": only where the text must stand do the bytes count.
        {"*.jpg", ".JPG", true},
        {"*.jpg", "jpg", false},
        {"*.txt", "caf\xc3\xa9.TXT", true},
        {"*.txt", "\xff.txt", true},
        {"*k", "x\xe2\x84\xaa", true},
        {"*k", "\xe2\x84\xab", false},
        {"report*", "Report 2020", true},
        {"report*", "repor", false},
        {"report*", "REPORT\xff", true},
        {"k*", "\xe2\x84\xaax", true},
        {"abc", "ABC", true},
        {"abc", "abcd", false},
        {"k", "\xe2\x84\xaa", true},
        {"kk", "\xe2\x84\xaa", false},
        {"*.jpg", "\xe5\x86\x99\xe7\x9c\x9f.JPG", true},
        {"*.jpg", "x.jp\xc3\xa9", false},
        {"*ab*",
            "a\xff"
            "b",
            false},
        {"*ss*", "\xc5\xbfS", true}, // the long s folds to "s"
        {"abcdef*", "abc", false},
        {"a.b", "a.b", true},
        {"a.b", "aXb", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c",
            "a\xc3\xa9"
            "c",
            true}, // "?" is one character, not one byte
        {"a??c",
            "a\xc3\xa9"
            "c",
            false},
        {"?", "\xff", true}, // an invalid byte is one character
        {"\xff", "\xfe", false},
        {"\xff", "\xff", true},
        {"*\xc3\x89t\xc3\x89*", "\xc3\xa9t\xc3\xa9 2020", true}, // case blind beyond ASCII
        {"[ab]*", "[ab] notes", true}, // no character sets in names
        {"[ab]*", "a notes", false},
        {"*[ab*", "old [ab copy.txt", true}, // an unclosed "[" is the bracket too
        {"*[ab*", "ab.txt", false},
        {"[*", "[1].txt", true},
        {"#1", "#1", true},
        {"#1", "11", false},
        {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"*abc", "xabcabc", true},
        {"", "", true},
        {"", "a", false},
        {"**", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " ~ " << c.name);
        EXPECT_EQ(NameMatcher(c.pattern).matches(c.name), c.matches);
    }
}

// The byte-wise matches rest on this: of all characters beyond ASCII, only the long s and the
// Kelvin sign fold into ASCII.
TEST(NameMatcher, OnlyTheLongSAndTheKelvinSignFoldIntoAscii)
{
    std::vector<char32_t> intoAscii;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c)
        if (utf8::fold(c) < 0x80)
            intoAscii.push_back(c);
    EXPECT_EQ(intoAscii, (std::vector<char32_t>{0x17F, 0x212A}));
}

TEST(FindRequest, PatternAndCaption)
{
    struct Case {
        const char* typed;
        const char* pattern;
        const char* caption;
    } cases[] = {
        {"", "*.*", "Find: All Files"},
        {"*.*", "*.*", "Find: All Files"},
        {"readme.txt", "readme.txt", "Find: Files named readme.txt"},
        {"*.doc", "*.doc", "Find: Files named *.doc"},
        {"a.b", "a.b", "Find: Files named a.b"},
        {"read", "*read*", "Find: Files containing read"},
        {"a?c", "*a?c*", "Find: Files containing a?c"},
        {" ", "* *", "Find: Files containing  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const FindRequest r = findRequestFor(c.typed);
        EXPECT_EQ(r.pattern, c.pattern);
        EXPECT_EQ(r.caption, c.caption);
    }
}
