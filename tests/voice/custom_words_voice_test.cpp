// The user's own words with the real sayo program: a made-up word added through the Correct As You Speak window's
// Add-word button and the engine's dialog is dictated at once; a word saved in the lexicon by an earlier run (as
// the Add/Remove Word dialog saves it, with the dialog's espeak-ng pronunciation) is heard in dictation into
// mousepad and in a voice command of the user's grammar.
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
        // Qt programs (Sayo) show their widgets on the accessibility bus only when asked to at start.
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        session = std::make_unique<VoiceSession>();
        ASSERT_TRUE(QDir().mkpath(session->programFolder()));
    }

    /// The word as an earlier run's dialog saved it.
    void saveWord()
    {
        QString error;
        const auto guessed = sphinx::Pronunciations::guessWithEspeak({Word}, &error);
        ASSERT_EQ(guessed.size(), 1u) << error.toStdString();
        ASSERT_TRUE(
            writeFile(QStringLiteral("lexicon.txt"), (Word + u'\t' + guessed.begin()->second + u'\n').toUtf8()));
    }

    /// Starts mousepad and Sayo's Dictation Tool, clicks Start and puts the editor in front.
    void startDictation(DesktopApp& editor)
    {
        QString error;
        const WindowId window = editor.start(QStringLiteral("mousepad"), {}, &error);
        ASSERT_NE(window, 0u) << error.toStdString();
        editorPid = editor.pid();
        ASSERT_TRUE(VoiceSession::waitFor([&] { return accessible::text(editorPid).has_value(); }));
        ASSERT_TRUE(session->start(&error, {QStringLiteral("--dictation-tool")})) << error.toStdString();
        expectEventLine(*session, QStringLiteral("show frmFreeDic"));
        ASSERT_TRUE(clickControl(*session, session->sayoPid(), AccessibleKind::Button, QStringLiteral("Start")));
        expectEventLine(*session, QStringLiteral("status \"Sayo: Dictation Mode Is On\""));
        const std::optional<QRect> page = accessible::rect(editorPid, AccessibleKind::EditorText);
        ASSERT_TRUE(page);
        ASSERT_TRUE(clickAt(page->center()));
        ASSERT_TRUE(VoiceSession::waitFor([&] { return session->activeWindow() == window; }, 10000));
    }

    QString editorText() const { return accessible::text(editorPid).value_or(QString()); }

    bool writeFile(const QString& name, const QByteArray& data)
    {
        QFile f(QDir(session->programFolder()).filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }

    std::unique_ptr<VoiceSession> session;
    qint64 editorPid = 0;
};

TEST_F(CustomWordsVoice, AWordAddedWithTheAddWordButtonIsDictatedAtOnce)
{
    ASSERT_TRUE(session->setting(QStringLiteral("STARTUP"), QStringLiteral("CAYS"), QStringLiteral("1")));
    ASSERT_TRUE(session->setting(QStringLiteral("STARTUP"), QStringLiteral("DICPOSW"), QStringLiteral("6000")));
    DesktopApp editor;
    ASSERT_NO_FATAL_FAILURE(startDictation(editor));
    const qint64 sayo = session->sayoPid();
    const auto shown = [&] { return accessible::text(sayo).value_or(QString()).trimmed(); };
    const QString sentence = QStringLiteral("please send the zorblat today");

    // Unknown, the word is misheard.
    ASSERT_TRUE(saySpoken(*session, sentence));
    ASSERT_TRUE(VoiceSession::waitFor([&] { return !shown().isEmpty(); }, 30000))
        << session->transcript().toStdString();
    EXPECT_FALSE(shown().toLower().contains(Word)) << shown().toStdString();

    // The user types the word into the box; the Add-word button offers it and opens the engine's dialog, which
    // guesses the pronunciation; Add, Close.
    const std::optional<QRect> box = accessible::rect(sayo, AccessibleKind::EditorText);
    ASSERT_TRUE(box);
    ASSERT_TRUE(clickAt(box->center()));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+End")}));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral(" ") + Word}));
    const QString caption = QStringLiteral("Add: %1 to the dictionary").arg(Word);
    ASSERT_TRUE(VoiceSession::waitFor(
        [&] { return accessible::rect(sayo, AccessibleKind::Button, caption).has_value(); }, 10000));
    ASSERT_TRUE(clickControl(*session, sayo, AccessibleKind::Button, caption));
    ASSERT_TRUE(VoiceSession::waitFor(
        [&] { return accessible::rect(sayo, AccessibleKind::Button, QStringLiteral("Add")).has_value(); }, 10000));
    ASSERT_TRUE(clickControl(*session, sayo, AccessibleKind::Button, QStringLiteral("Add")));
    EXPECT_TRUE(VoiceSession::waitFor([&] {
        QFile lexicon(QDir(session->programFolder()).filePath(QStringLiteral("lexicon.txt")));
        return lexicon.open(QIODevice::ReadOnly) && lexicon.readAll().startsWith(Word.toUtf8() + '\t');
    }));
    ASSERT_TRUE(clickControl(*session, sayo, AccessibleKind::Button, QStringLiteral("Close")));

    // Without a restart, the same sentence now brings the word; accepted, it reaches the editor.
    ASSERT_TRUE(clickControl(*session, sayo, AccessibleKind::Button, QStringLiteral("C")));
    ASSERT_TRUE(VoiceSession::waitFor([&] { return shown().isEmpty(); }, 10000));
    ASSERT_TRUE(saySpoken(*session, sentence));
    EXPECT_TRUE(VoiceSession::waitFor([&] { return shown().toLower().contains(Word); }, 30000))
        << "the window shows \"" << shown().toStdString() << "\"\n"
        << session->transcript().toStdString();
    ASSERT_TRUE(clickControl(*session, sayo, AccessibleKind::Button, QStringLiteral("Accept")));
    EXPECT_TRUE(VoiceSession::waitFor([&] { return editorText().toLower().contains(Word); }, 30000))
        << "the editor holds \"" << editorText().toStdString() << "\"";
}

TEST_F(CustomWordsVoice, ASavedWordIsDictatedIntoMousepad)
{
    ASSERT_NO_FATAL_FAILURE(saveWord());
    DesktopApp editor;
    ASSERT_NO_FATAL_FAILURE(startDictation(editor));
    ASSERT_TRUE(saySpoken(*session, QStringLiteral("please send the zorblat today")));
    EXPECT_TRUE(VoiceSession::waitFor([&] { return editorText().toLower().contains(Word); }, 30000))
        << "the editor holds \"" << editorText().toStdString() << "\"\n"
        << session->transcript().toStdString();
}

TEST_F(CustomWordsVoice, ASavedWordIsHeardInAVoiceCommand)
{
    ASSERT_NO_FATAL_FAILURE(saveWord());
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
