// The user's own words with the real sayo program: a made-up word saved in the lexicon by an earlier run (as the
// Add/Remove Word dialog saves it, with the dialog's espeak-ng pronunciation) is heard in dictation into mousepad
// and in a voice command of the user's grammar. That a word added while Sayo runs works at once is checked at the
// engine level (tests/platform/custom_words_engine_test.cpp).
#include "VoiceChecks.h"
#include "platform/pocketsphinx/Pronunciations.h"
#include "support/AccessibleProbe.h"
#include "support/TestDesktopApps.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace sayo;
using namespace sayo::testsupport;

namespace {

const QString Word = QStringLiteral("zorblat");

class CustomWordsVoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString skip = desktopVoiceTestSkipReason();
        if (!skip.isEmpty())
            GTEST_SKIP() << skip.toStdString();
        if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
            GTEST_SKIP() << "espeak-ng is not installed";
        session = std::make_unique<VoiceSession>();
        QString error;
        const auto guessed = sphinx::Pronunciations::guessWithEspeak({Word}, &error);
        ASSERT_EQ(guessed.size(), 1u) << error.toStdString();
        ASSERT_TRUE(QDir().mkpath(session->programFolder()));
        ASSERT_TRUE(
            writeFile(QStringLiteral("lexicon.txt"), (Word + u'\t' + guessed.begin()->second + u'\n').toUtf8()));
    }

    bool writeFile(const QString& name, const QByteArray& data)
    {
        QFile f(QDir(session->programFolder()).filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }

    std::unique_ptr<VoiceSession> session;
};

TEST_F(CustomWordsVoice, ASavedWordIsDictatedIntoMousepad)
{
    DesktopApp editor;
    QString error;
    const WindowId window = editor.start(QStringLiteral("mousepad"), {}, &error);
    ASSERT_NE(window, 0u) << error.toStdString();
    const qint64 editorPid = editor.pid();
    ASSERT_TRUE(VoiceSession::waitFor([&] { return accessible::text(editorPid).has_value(); }));

    ASSERT_TRUE(session->start(&error, {QStringLiteral("--dictation-tool")})) << error.toStdString();
    expectEventLine(*session, QStringLiteral("show frmFreeDic"));
    ASSERT_TRUE(clickControl(*session, session->sayoPid(), AccessibleKind::Button, QStringLiteral("Start")));
    expectEventLine(*session, QStringLiteral("status \"Sayo: Dictation Mode Is On\""));
    const std::optional<QRect> page = accessible::rect(editorPid, AccessibleKind::EditorText);
    ASSERT_TRUE(page);
    ASSERT_TRUE(clickAt(page->center()));
    ASSERT_TRUE(VoiceSession::waitFor([&] { return session->activeWindow() == window; }, 10000));

    ASSERT_TRUE(saySpoken(*session, QStringLiteral("please send the zorblat today")));
    const auto text = [&] { return accessible::text(editorPid).value_or(QString()); };
    EXPECT_TRUE(VoiceSession::waitFor([&] { return text().toLower().contains(Word); }, 30000))
        << "the editor holds \"" << text().toStdString() << "\"\n"
        << session->transcript().toStdString();
}

TEST_F(CustomWordsVoice, ASavedWordIsHeardInAVoiceCommand)
{
    // The user's command grammar: the word in one rule among others.
    ASSERT_TRUE(writeFile(QStringLiteral("total.xml"), R"(<GRAMMAR LANGID="409">
<RULE NAME="Open_Zorblat" TOPLEVEL="ACTIVE">open zorblat</RULE>
<RULE NAME="Read_Mail" TOPLEVEL="ACTIVE">read my mail</RULE>
<RULE NAME="Close_Window" TOPLEVEL="ACTIVE">close the window</RULE>
</GRAMMAR>
)"));
    ASSERT_TRUE(session->setting(
        QStringLiteral("STARTUP"), QStringLiteral("LISTENINGMODE"), QStringLiteral("alwayslistening")));
    QString error;
    ASSERT_TRUE(session->start(&error)) << error.toStdString();
    ASSERT_TRUE(saySpoken(*session, QStringLiteral("open zorblat")));
    expectEventLine(*session, QStringLiteral("status \"Heard: Open Zorblat\""));
}

} // namespace
