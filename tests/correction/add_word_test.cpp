// The Add-word button of the correction windows: the word at the box's caret in its caption, and the caption's
// word handed to the engine's Add/Remove Word dialog.
#include "correction/mAddWord.h"
#include "dictation/SimSayo.h"

#include <QPushButton>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <ostream>

// Lets gtest show QStrings in quotes in its failure messages. It sits at global scope, beside
// QString, so gtest's argument-dependent lookup finds it.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace sayo {
namespace {

TEST(AddWordCaption, OffersTheWordAtTheCaret)
{
    struct Case {
        const char* name;
        QString text;
        int caret;
        QString word;
    };
    // A word reached from inside it or from just after it keeps the one space that follows it, but
    // at caret 0 and at the end of the text it comes alone. A line break ends the word and is not
    // included, and a caret past the end counts as the end.
    const Case cases[] = {
        {"right after the first of two words: the space after it comes along", "hello world", 5, "hello "},
        {"inside the first word", "hello world", 3, "hello "},
        {"at the box's start: the first word alone", "hello world", 0, "hello"},
        {"right after a space: the next word", "hello world", 6, "world"},
        {"inside the last word", "hello world", 8, "world"},
        {"at the end of the text", "hello world", 11, "world"},
        {"a caret past the end counts as the end", "hello", 99, "hello"},
        {"a line break starts the word", "one\ntwo three", 7, "two "},
        {"the line break after the word is dropped", "one\ntwo", 3, "one"},
        {"CR LF breaks are dropped too", "one\r\ntwo", 2, "one"},
        {"after a trailing space: nothing", "hello ", 6, ""},
        {"an empty box", "", 0, ""},
    };
    for (const Case& c : cases) {
        // The caption wraps the word as "Add: " + word + " to the dictionary", so "hello " gives
        // two spaces before "to". CaptionWord takes the word back out and trims it.
        const QString word = WordAtCaretForCaption(c.text, c.caret);
        EXPECT_EQ(word, c.word) << c.name;
        // Whatever the caption shows, the word it hands on is trimmed.
        EXPECT_EQ(CaptionWord(AddWordCaption(word)), c.word.trimmed()) << c.name;
    }
    EXPECT_EQ(AddWordCaption("hello "), "Add: hello  to the dictionary");
    EXPECT_EQ(CaptionWord(QString::fromLatin1(NeutralAddWordCaption)), "");
    // A caption without the word pattern gives an empty word, as does the neutral caption.
    EXPECT_EQ(CaptionWord("Add"), "");
}

TEST(AddWordCaption, FollowsTheBoxCaretAcrossLines)
{
    testsupport::qtTestApp();
    QTextEdit box;
    box.setPlainText("first line\nsecond line");
    QPushButton button(QString::fromLatin1(NeutralAddWordCaption));
    QTextCursor caret = box.textCursor();
    // "first line\n" is 11 characters, so 17 is 11 + 6, just after "second".
    caret.setPosition(17); // right after "second"
    box.setTextCursor(caret);
    UpdateAddWordCaption(box, button);
    EXPECT_EQ(button.text(), "Add: second  to the dictionary");

    caret.setPosition(0);
    box.setTextCursor(caret);
    UpdateAddWordCaption(box, button);
    // At caret 0 the first word comes without its space, so the caption has a single space.
    EXPECT_EQ(button.text(), "Add: first to the dictionary");
}

TEST(AddWordCaption, ButtonOpensTheEngineDialogAndResetsTheCaption)
{
    // A running simulated Sayo whose engine records each call as a line of text.
    Running s;
    const auto opened = [&](const QString& word) {
        return s.sim->engine->calls().contains(
            QStringLiteral(R"(engine displayUI "Sayo Custom Words Dictionary" "AddRemoveWord" "%1")").arg(word));
    };
    QPushButton button("Add: zorblat  to the dictionary");
    // Takes the word out of the caption, asks the engine to show its AddRemoveWord dialog for that
    // word, and then puts the neutral caption back.
    AddCaptionWordToDictionary(*s.app, button);
    EXPECT_TRUE(opened("zorblat")) << s.sim->engine->calls().join('\n').toStdString();
    EXPECT_EQ(button.text(), QString::fromLatin1(NeutralAddWordCaption));

    // The neutral caption opens the dialog without a word.
    AddCaptionWordToDictionary(*s.app, button);
    EXPECT_TRUE(opened("")) << s.sim->engine->calls().join('\n').toStdString();
    EXPECT_EQ(button.text(), QString::fromLatin1(NeutralAddWordCaption));
}

} // namespace
} // namespace sayo
