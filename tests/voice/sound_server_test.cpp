// The desktop's sound server killed and started again (a crash, an upgrade, a resume) while Sayo listens and
// while it speaks: recognition and speech come back by themselves, and nothing waits on a frozen server.
#include "VoiceChecks.h"
#include "platform/SpeechEngine.h"
#include "platform/espeak/EspeakVoice.h"
#include "platform/linux/AudioInput.h"
#include "platform/linux/PulseMixer.h"
#include "support/QtTestApp.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace sayo;
using namespace sayo::testsupport;

namespace {

const QString LongText = QStringLiteral("This sentence goes on long enough to be still playing when the sound server "
                                        "goes away, and it carries on for a good while after that.");

// Streams the sound server is playing now.
int playingStreams()
{
    QProcess pactl;
    pactl.start(
        QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return 0;
    return static_cast<int>(pactl.readAllStandardOutput().count('\n'));
}

class SoundServerRestart : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString skip = voiceTestSkipReason();
        if (skip.isEmpty())
            skip = VoiceSession::soundServerSkipReason();
        if (!skip.isEmpty())
            GTEST_SKIP() << skip.toStdString();
    }
};

// The espeak voice on the desktop's sound server, recording which streams have ended.
struct Speaker {
    Speaker()
    {
        qtTestApp();
        QString error;
        voice = EspeakVoice::create(trace, {}, &error);
        EXPECT_TRUE(voice) << error.toStdString();
        if (!voice)
            return;
        EXPECT_TRUE(voice->hasSoundServer());
        VoiceEvents events;
        events.endStream = [this](int stream, qint64) { ended.push_back(stream); };
        voice->setEvents(events);
    }
    bool hasEnded(int stream, int timeoutMs = 30000)
    {
        return VoiceSession::waitFor([&] { return std::count(ended.begin(), ended.end(), stream) > 0; }, timeoutMs);
    }
    static bool heardPlaying()
    {
        return VoiceSession::waitFor([] { return playingStreams() > 0; });
    }

    Trace trace;
    std::unique_ptr<EspeakVoice> voice;
    std::vector<int> ended;
};

} // namespace

TEST_F(SoundServerRestart, ListeningResumesWithTheSameCommands)
{
    VoiceSession session;
    const QString calculator = QStringLiteral("gnome-calculator");
    session.standIn(calculator);
    session.listenThroughSoundServer();
    ASSERT_TRUE(
        session.setting(QStringLiteral("STARTUP"), QStringLiteral("LISTENINGMODE"), QStringLiteral("alwayslistening")));
    QString error;
    ASSERT_TRUE(session.start(&error)) << error.toStdString();
    ASSERT_TRUE(saySpoken(session, QStringLiteral("calculator")));
    ASSERT_TRUE(VoiceSession::waitFor([&] { return session.standInStarts(calculator) == 1; }))
        << session.transcript().toStdString();
    expectEventLine(session, QStringLiteral("status \"Sayo is listening...\"")); // the "Heard:" text turned back

    ASSERT_TRUE(VoiceSession::restartSoundServer(1000, &error)) << error.toStdString();
    ASSERT_TRUE(session.reopenMicrophone(&error)) << error.toStdString();
    expectEventLine(session, QStringLiteral("engine audio input lost"));
    expectEventLine(session, QStringLiteral("status \"Sayo: no sound server, retrying...\""));
    expectEventLine(session, QStringLiteral("engine audio input back"));
    expectEventLine(session, QStringLiteral("status \"Sayo is listening...\""));

    ASSERT_TRUE(saySpoken(session, QStringLiteral("calculator")));
    EXPECT_TRUE(VoiceSession::waitFor([&] { return session.standInStarts(calculator) == 2; }))
        << session.transcript().toStdString();
}

TEST_F(SoundServerRestart, SpeechCutByTheLossEndsAndTheNextUtterancePlays)
{
    PulseMixer mixer;
    ASSERT_TRUE(mixer.open(0));
    ASSERT_TRUE(mixer.value(PulseMixer::SpeakersVolume));
    Speaker speaker;
    ASSERT_TRUE(speaker.voice);
    const int cut = speaker.voice->speak(LongText, speakflags::Async);
    ASSERT_TRUE(Speaker::heardPlaying());
    QString error;
    ASSERT_TRUE(VoiceSession::restartSoundServer(500, &error)) << error.toStdString();
    EXPECT_TRUE(speaker.hasEnded(cut));

    const int next = speaker.voice->speak(LongText, speakflags::Async);
    EXPECT_TRUE(Speaker::heardPlaying()); // on the new server
    EXPECT_TRUE(speaker.hasEnded(next));
    EXPECT_EQ(speaker.ended, (std::vector<int>{cut, next}));
    EXPECT_TRUE(mixer.value(PulseMixer::SpeakersVolume)); // the mixer reconnects on its next use
}

// A frozen server (kill -STOP) answers nothing: what is spoken still ends, and the microphone and the voice close
// at once. A hang here fails the test by its time-out.
TEST_F(SoundServerRestart, NothingWaitsOnAFrozenSoundServer)
{
    const qint64 server = VoiceSession::soundServerPid();
    ASSERT_GT(server, 0);
    QString error;
    auto microphone = AudioInput::open(QString(), false, &error);
    ASSERT_TRUE(microphone) << error.toStdString();
    // A second of silence in the microphone's FIFO, so that the microphone is seen to deliver.
    const int fifo = ::open(qgetenv("SAYO_TEST_MIC_FIFO").constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    const std::vector<char> silence(AudioInput::SampleRate * 2, 0);
    ASSERT_EQ(::write(fifo, silence.data(), silence.size()), static_cast<ssize_t>(silence.size()));
    std::atomic<std::size_t> heard{0};
    ASSERT_TRUE(microphone->start([&](const std::int16_t*, std::size_t n) { heard += n; }));
    Speaker speaker;
    ASSERT_TRUE(speaker.voice);
    const int stream = speaker.voice->speak(QStringLiteral("Frozen in the middle of a word."), speakflags::Async);
    ASSERT_TRUE(Speaker::heardPlaying());
    ASSERT_TRUE(VoiceSession::waitFor([&] { return heard > 0; }));

    ASSERT_EQ(::kill(static_cast<pid_t>(server), SIGSTOP), 0);
    EXPECT_TRUE(speaker.hasEnded(stream));
    microphone->stop();
    microphone.reset();
    speaker.voice.reset();
    ::kill(static_cast<pid_t>(server), SIGCONT);
    ::close(fifo);
}
