/*
 * Loads the grammar files shipped in the source data directory and checks their rule names, how
 * default.xml ends, and that every rule compiles with the installed pocketsphinx dictionary.
 * default.xml must hold the reserved command names in order, with Next_Window and Previous_Window
 * inserted after Show_Desktop. It must end with exactly "</GRAMMAR>\r\n", so that shortcut rules
 * can be added by chopping those bytes. Every rule it names must be a built-in command or a
 * category.
 */
#include "commands/CommandTable.h"
#include "platform/grammar/GrammarXml.h"
#include "platform/pocketsphinx/GrammarCompiler.h"
#include "platform/pocketsphinx/Pronunciations.h"
#include "platform/pocketsphinx/SphinxDecoder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace sayo;

namespace {

QString shipped(const char* name)
{
    // `SAYO_SOURCE_DATA_DIR` is a string literal joined at compile time with the "/" separator.
    return QStringLiteral(SAYO_SOURCE_DATA_DIR "/") + QString::fromLatin1(name);
}

QStringList ruleNames(const grammar::Grammar& g)
{
    QStringList names;
    for (const auto& rule : g.rules)
        names << rule.name;
    return names;
}

// Compiles every top-level rule of the file with the installed dictionary, as the engine does when it loads it.
void expectCompiles(const grammar::Grammar& g)
{
    // Compiling needs the installed model, so without one the test is skipped rather than failed.
    const sphinx::ModelPaths paths = sphinx::ModelPaths::installed();
    if (!paths.exists())
        GTEST_SKIP() << "no pocketsphinx model";
    sphinx::Pronunciations dictionary;
    QString error;
    ASSERT_TRUE(dictionary.loadDictionary(paths.dict, &error)) << error.toStdString();
    QStringList topLevel;
    for (const auto& rule : g.rules) {
        // Every shipped rule must be top-level and active at start, so the whole rule list is
        // passed as top-level rules.
        EXPECT_TRUE(rule.topLevel && rule.initiallyActive) << rule.name.toStdString();
        topLevel << rule.name;
    }
    const sphinx::CompileResult compiled = sphinx::compileRules({{&g, topLevel}}, dictionary);
    EXPECT_TRUE(compiled.ok()) << compiled.error.toStdString();
}

} // namespace

TEST(ShippedGrammars, DefaultHoldsTheReservedRulesInOrderAndEndsWithTheSplicePoint)
{
    QFile file(shipped("default.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The 12 bytes are the 10 characters of "</GRAMMAR>" plus CR and LF.
    EXPECT_EQ(bytes.right(12), QByteArray("</GRAMMAR>\r\n"));

    const grammar::LoadResult loaded = grammar::parseGrammar(bytes);
    ASSERT_TRUE(loaded.ok()) << loaded.describe().toStdString();
    QStringList expected = reservedCommandNames();
    // Inserting Previous_Window and then Next_Window at the same index leaves Show_Desktop,
    // Next_Window, Previous_Window in that order.
    const qsizetype afterWindowCommands = expected.indexOf("Show_Desktop") + 1;
    expected.insert(afterWindowCommands, "Previous_Window");
    expected.insert(afterWindowCommands, "Next_Window");
    EXPECT_EQ(ruleNames(*loaded.grammar), expected);
    expectCompiles(*loaded.grammar);
}

TEST(ShippedGrammars, DefaultStillLoadsWithShortcutsSplicedIn)
{
    QFile file(shipped("default.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray total = file.readAll();
    // This drops the closing tag and its line end, then appends a rule and a new closing tag. The
    // appended rule opens with `<p>` and closes with `</P>`, and the load must still succeed with
    // it as the last rule.
    total.chop(12);
    total += R"(<RULE NAME="my_site" TOPLEVEL="ACTIVE"><O>please</O><p>my site</P><O>please</O></RULE></GRAMMAR>)";
    const grammar::LoadResult loaded = grammar::parseGrammar(total);
    ASSERT_TRUE(loaded.ok()) << loaded.describe().toStdString();
    EXPECT_EQ(ruleNames(*loaded.grammar).last(), "my_site");
}

TEST(ShippedGrammars, OnComputerHoldsTheWakeWords)
{
    const grammar::LoadResult loaded = grammar::loadGrammarFile(shipped("oncomputer.xml"));
    ASSERT_TRUE(loaded.ok()) << loaded.describe().toStdString();
    EXPECT_EQ(ruleNames(*loaded.grammar), QStringList({"Computer", "Hey"}));
    expectCompiles(*loaded.grammar);
}

TEST(ShippedGrammars, EveryCommandOfTheGrammarIsBuiltInOrACategory)
{
    const grammar::LoadResult loaded = grammar::loadGrammarFile(shipped("default.xml"));
    ASSERT_TRUE(loaded.ok());
    for (const QString& name : ruleNames(*loaded.grammar))
        EXPECT_TRUE(findBuiltInCommand(name) || commandCategoryNames().contains(name)) << name.toStdString();
    // The reserved list has exactly 51 names.
    EXPECT_EQ(reservedCommandNames().size(), 51);
}
