// The document player where scenarios cannot reach: a recording whose file could not be written in full, and the
// selected word against the spoken one in text beyond plain Latin letters.
#include "app/WireParts.h"
#include "core/App.h"
#include "core/Form1.h"
#include "platform/SpeechEngine.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/ScriptedSpeechEngine.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimPlatform.h"
#include "speech_out/frmSpeakFile.h"
#include "support/QtTestApp.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace sayo {
namespace {

/// The voice of the program, except that completing a file fails as on a full disk: the file is abandoned.
class FullDiskVoice final : public Voice {
public:
    // Forwards every call to the wrapped voice except setAudioOutputSpeakers.
    explicit FullDiskVoice(std::unique_ptr<Voice> inner)
        : m(std::move(inner))
    {
    }
    void setEvents(VoiceEvents events) override { m->setEvents(std::move(events)); }
    int speak(const QString& text, int flags) override { return m->speak(text, flags); }
    void pause() override { m->pause(); }
    void resume() override { m->resume(); }
    int runningState() override { return m->runningState(); }
    void setAlertBoundary(int boundary) override { m->setAlertBoundary(boundary); }
    int rate() override { return m->rate(); }
    void setRate(int rate) override { m->setRate(rate); }
    int volume() override { return m->volume(); }
    void setVolume(int volume) override { m->setVolume(volume); }
    std::vector<VoiceToken> voices() override { return m->voices(); }
    int currentVoice() override { return m->currentVoice(); }
    bool setVoice(int index) override { return m->setVoice(index); }
    bool setAudioOutputFile(const QString& path, int type) override { return m->setAudioOutputFile(path, type); }
    // The switch is not passed on. Instead the pending output file is discarded and false is
    // returned.
    bool setAudioOutputSpeakers() override
    {
        m->discardAudioOutputFile();
        return false;
    }
    void discardAudioOutputFile() override { m->discardAudioOutputFile(); }

private:
    std::unique_ptr<Voice> m;
};

class Player : public testing::Test {
protected:
    // Builds the app on a manual clock, so time moves only when the test advances it. runPosted
    // runs the work queued so far. The sink records every trace line, message boxes included.
    void SetUp() override
    {
        testsupport::qtTestApp();
        auto c = std::make_unique<ManualClock>();
        clock = c.get();
        sim = makeSimPlatform(std::move(c), true);
        app = std::make_unique<App>(sim->platform, AppPaths{dir.path(), dir.path(), "sayo", {}});
        sim->platform.trace.setSink([this](const QString& line) { trace << line; });
        wireParts(*app);
        app->start();
        clock->runPosted();
    }
    // The app is released first, while sim and the trace list its sink writes into still exist.
    void TearDown() override { app.reset(); }

    // Puts a focused editor window 5 holding text on the desktop and opens the document player for
    // it. It then runs the posted work so the form exists, and returns that form.
    frmSpeakFile& take(const QString& text)
    {
        sim->desktop->addWindow(5, {.title = "Doc", .editor = true, .text = text});
        sim->desktop->focus(5);
        OpenDocumentPlayer(*app, 5);
        clock->runPosted();
        return *app->find<frmSpeakFile>();
    }

    QTemporaryDir dir;
    ManualClock* clock = nullptr;
    std::unique_ptr<SimPlatform> sim;
    std::unique_ptr<App> app;
    QStringList trace;
};

TEST_F(Player, AFailedWriteSaysSoLeavesNoFileAndPutsEverythingBack)
{
    frmSpeakFile& player = take("one two three");
    Form1& main = *app->form1();
    // Wraps the main voice so that completing the recording's file fails.
    main.voice = std::make_unique<FullDiskVoice>(std::move(main.voice));
    const QString path = QDir(dir.path()).filePath("full.wav");
    // The save dialog that Record opens will answer with this path.
    sim->desktop->queueFileDialogAnswer(path);
    trace.clear();
    player.cmdRecord_Click();
    clock->runPosted();

    EXPECT_TRUE(
        trace.contains(R"(msgbox information "File Already Open" "An error has occured in saving the file" -> OK)"))
        << trace.join('\n').toStdString();
    EXPECT_FALSE(trace.contains(R"(msgbox information "Sayo" "Recording is complete" -> OK)"));
    EXPECT_FALSE(QFile::exists(path));
    // No file whose name starts with full.wav, hidden files included, is left behind.
    EXPECT_TRUE(QDir(dir.path()).entryList({"full.wav*"}, QDir::Files | QDir::Hidden).isEmpty()) << "no temporary";
    EXPECT_FALSE(app->flags.ReadingAloud);
    EXPECT_TRUE(main.Timer1().enabled()) << "the announcer is back";
    EXPECT_TRUE(player.findChild<QWidget*>("fraControls")->isEnabled());
    EXPECT_EQ(player.panelText(), "Doc");
    EXPECT_FALSE(player.recording());

    // The voice speaks to the speakers again: a reading afterwards writes nothing.
    player.cmdPlay_Click();
    clock->advance(2000);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Player, TheSelectedWordIsTheSpokenOneInAnyScript)
{
    // Emoji (two UTF-16 units), right-to-left words, a combining accent and CR LF line ends.
    const QString text = QString::fromUtf8("Hi 😀👍 there\r\nשלום עולם e\u0301te\u0301 done.");
    frmSpeakFile& player = take(text);
    player.cmdPlay_Click();
    const QStringList spoken
        = QString(text).replace("\r\n", "\n").split(QRegularExpression("[\\s.]+"), Qt::SkipEmptyParts);
    // One millisecond lets the first word's event arrive.
    clock->advance(1);
    for (const QString& word : spoken) {
        const QTextCursor cursor = player.txtText()->textCursor();
        EXPECT_EQ(cursor.selectedText(), word);
        // The scripted engine spends DefaultMsPerWord on each word before the next boundary.
        clock->advance(ScriptedSpeechEngine::DefaultMsPerWord);
    }
    // One more word's time ends the reading.
    clock->advance(ScriptedSpeechEngine::DefaultMsPerWord);
    EXPECT_EQ(player.SldrProgress()->value(), 0) << "rewound at the end";
    EXPECT_FALSE(app->flags.ReadingAloud);
}

TEST_F(Player, WordsOfOtherSpeechLeaveThePlayerAlone)
{
    frmSpeakFile& player = take("alpha beta gamma");
    // Read as I Type sets ReadingAloud as well; its words are not the player's.
    app->flags.ReadingAloud = true;
    app->form1()->SpeakType("typed words here", false);
    clock->advance(1000);
    EXPECT_FALSE(player.txtText()->textCursor().hasSelection());
    EXPECT_EQ(player.SldrProgress()->value(), 0);
    // The box still shows the player's ready prompt and none of the other speech.
    EXPECT_EQ(player.txtText()->toPlainText(), "Ready to play Document. Click Play to Continue");
}

} // namespace
} // namespace sayo
