#include "shell/Quoting.h"

#include <gtest/gtest.h>

using namespace bw;

// Found by fuzz_exec_quoting: an unquoted argument that began with a form feed lost it, because
// the key-file reader strips it from the start of a value and has no escape for it.
TEST(Quoting, ControlCharactersAreQuotedForTheExecKey)
{
    struct Case {
        QString argument;
        QString quoted;
    } cases[] = {
        {"\fstart", "\"\fstart\""},
        {"a\vb", "\"a\vb\""},
        {"a\x7f", "\"a\x7f\""},
        {"/usr/bin/plain", "/usr/bin/plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        EXPECT_EQ(quoteExecArgument(c.argument), c.quoted);
    }
}

// KDE checked for the program "/a/50%%d/blurbwise", which is not there: each "%" of the program
// stands outside the quotes as "\%".
TEST(Quoting, KdeProgramKeepsEveryPercentOutsideTheQuotes)
{
    struct Case {
        QString program;
        QString quoted;
    } cases[] = {
        {"/opt/blurbwise", "\"/opt/blurbwise\""},
        {"/a/50%d/blurb wise", "\"/a/50\"\\%\"d/blurb wise\""},
        {"/a/%%/$x", "\"/a/\"\\%\\%\"/\\$x\""},
        {"/a/b%", "\"/a/b\"\\%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        EXPECT_EQ(quoteKdeExecProgram(c.program), c.quoted);
    }
}
