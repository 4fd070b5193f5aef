/*
 * Checks that command lines are split into arguments by quoting alone, with no shell expansion,
 * and that trace quoting escapes quotes, backslashes and control characters.
 */
#include "platform/CommandLine.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

using namespace sayo;

TEST(CommandLine, SplitsWithoutAShell)
{
    struct Case {
        QString line;
        QStringList args;
    };
    // Quotes group text and then vanish, text next to quotes joins the quoted part, "" gives an
    // empty argument, an unclosed quote runs to the end, and $, ; and * stay literal.
    const Case cases[] = {
        {"gnome-calculator", {"gnome-calculator"}},
        {"  \"/opt/my apps/WiseUpdt.EXE\"  /c ", {"/opt/my apps/WiseUpdt.EXE", "/c"}},
        {"echo $HOME;rm *", {"echo", "$HOME;rm", "*"}},
        {"a \"\" b", {"a", "", "b"}},
        {"pre\"quoted part\"post x", {"prequoted partpost", "x"}},
        {"\"unbalanced quote", {"unbalanced quote"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commandLineArguments(c.line), c.args) << c.line.toStdString();
}

TEST(Trace, QuoteEscapes)
{
    EXPECT_EQ(Trace::quote("a\"b\\c\r\n\t"), "\"a\\\"b\\\\c\\r\\n\\t\"");
}
