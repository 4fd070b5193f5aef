/*
 * Checks tokenize, which splits one scenario line into tokens that carry their text and whether
 * any of it was quoted, or returns nothing and fills in the error text. Quoted parts decode
 * backslash escapes and may sit inside a word such as text=..., and an unquoted # starts a comment
 * that ends the line.
 */
#include "scenario/ScenarioParser.h"

#include <gtest/gtest.h>

using namespace sayo::scenario;

TEST(ScenarioParser, TokensQuotesEscapesAndComments)
{
    QString error;
    auto t = tokenize(R"(window 3 "Untitled - Editor" editor text="a \"b\"\r\nc\\" # the target)", &error);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->size(), 5u);
    EXPECT_EQ((*t)[0], (Token{"window", false}));
    EXPECT_EQ((*t)[2], (Token{"Untitled - Editor", true}));
    EXPECT_EQ((*t)[3], (Token{"editor", false}));
    EXPECT_EQ((*t)[4], (Token{"text=a \"b\"\r\nc\\", true}));

    t = tokenize(R"(expect "# not a comment\t")", &error);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->at(1).text, "# not a comment\t");

    t = tokenize("   # only a comment", &error);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->empty());
}

TEST(ScenarioParser, MalformedLines)
{
    QString error;
    EXPECT_FALSE(tokenize(R"(expect "open)", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(tokenize(R"(expect "bad \q escape")", &error));
    EXPECT_FALSE(tokenize(R"(expect "trailing\)", &error));
}
