// Reading aloud with the real sayo program and its espeak-ng voice, recorded from the test desktop's speakers:
// Control+1 (pressed with xdotool) speaks the selection of mousepad and leaves the user's clipboard as it was, and a
// zenity message box is announced once.
#include "VoiceChecks.h"
#include "platform/pocketsphinx/SphinxDictation.h"
#include "support/SinkRecorder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sayo;
using namespace sayo::testsupport;

namespace {

const QString UserClipboard = QStringLiteral("the user's own clipboard text");

/// Lets the event loop run for ms (the clipboard the test owns stays served).
void runFor(int ms)
{
    VoiceSession::waitFor([] { return false; }, ms);
}

/// The words Sayo's own dictation recogniser hears in 16 kHz mono samples, lower case.
QStringList recognisedWords(const std::vector<std::int16_t>& samples)
{
    QString error;
    auto dictation = sphinx::SphinxDictation::create(sphinx::ModelPaths::installed(), &error);
    if (!dictation) {
        ADD_FAILURE() << error.toStdString();
        return {};
    }
    const auto ignore = [](const QString&) {};
    // A little silence after the speech lets the recogniser find its end.
    std::vector<std::int16_t> audio = samples;
    audio.insert(audio.end(), SinkRecorder::Rate, 0);
    QString heard;
    for (size_t at = 0; at < audio.size(); at += 1600) {
        for (const auto& r : dictation->process(audio.data() + at, std::min<size_t>(1600, audio.size() - at), ignore))
            heard += u' ' + r.text;
    }
    for (const auto& r : dictation->finish(ignore))
        heard += u' ' + r.text;
    return heard.toLower().split(QRegularExpression(QStringLiteral("[^a-z']+")), Qt::SkipEmptyParts);
}

/// espeak-ng's own rendering of text at wordsPerMinute, as 16 kHz mono samples; empty when it failed.
std::vector<std::int16_t> espeakRendering(const QString& text, int wordsPerMinute)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("direct.wav"));
    if (QProcess::execute(QStringLiteral("espeak-ng"),
            {QStringLiteral("-s"), QString::number(wordsPerMinute), QStringLiteral("-w"), wav, text})
        != 0)
        return {};
    QString error;
    auto input = AudioInput::open(wav, false, &error);
    return input ? readAll(*input) : std::vector<std::int16_t>{};
}

/// How many of words the recogniser heard in samples.
int wordsHeard(const QStringList& words, const std::vector<std::int16_t>& samples, QStringList* heard)
{
    *heard = recognisedWords(samples);
    int found = 0;
    for (const QString& word : words)
        found += heard->contains(word) ? 1 : 0;
    return found;
}

/// Runs of sound separated by at least gapSeconds of silence.
int soundBursts(const std::vector<std::int16_t>& samples, double gapSeconds = 1.0, int threshold = 500)
{
    int bursts = 0;
    long quiet = static_cast<long>(gapSeconds * SinkRecorder::Rate);
    for (const std::int16_t s : samples) {
        if (std::abs(s) >= threshold) {
            if (quiet >= gapSeconds * SinkRecorder::Rate)
                ++bursts;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return bursts;
}

class ReadingVoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString skip = desktopVoiceTestSkipReason();
        if (!skip.isEmpty())
            GTEST_SKIP() << skip.toStdString();
        if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
            GTEST_SKIP() << "espeak-ng is not installed";
        session = std::make_unique<VoiceSession>();
    }

    /// The lines Sayo traced from index from on that ask the voice to speak text containing part.
    QStringList speakLines(int from, const QString& part) const
    {
        QStringList found;
        for (const QString& line : session->linesFrom(from)) {
            if (line.startsWith(QStringLiteral("speak ")) && line.contains(part))
                found += line;
        }
        return found;
    }

    std::unique_ptr<VoiceSession> session;
};

TEST_F(ReadingVoice, ControlOneSpeaksTheSelectionAndKeepsTheClipboard)
{
    // Sayo's default rate (1) is 192 words a minute.
    const QString sentence = QStringLiteral("The weather is nice today and we will walk in the park.");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("letter.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("Dear Anna,\n%1\nSee you soon.\n").arg(sentence).toUtf8());
    }
    DesktopApp editor;
    QString error;
    const WindowId window = editor.start(QStringLiteral("mousepad"), {file}, &error);
    ASSERT_NE(window, 0u) << error.toStdString();
    const qint64 editorPid = editor.pid();
    ASSERT_TRUE(
        VoiceSession::waitFor([&] { return accessible::text(editorPid).value_or(QString()).contains(sentence); }));
    QGuiApplication::clipboard()->setText(UserClipboard);
    ASSERT_TRUE(session->start(&error)) << error.toStdString();
    // The splash window takes the front while it shows.
    expectEventLine(*session, QStringLiteral("unload frmSplash"));

    const std::optional<QRect> page = accessible::rect(editorPid, AccessibleKind::EditorText);
    ASSERT_TRUE(page);
    ASSERT_TRUE(clickAt(page->center()));
    ASSERT_TRUE(VoiceSession::waitFor([&] { return session->activeWindow() == window; }, 10000));
    const int start = static_cast<int>(QStringLiteral("Dear Anna,\n").size());
    ASSERT_TRUE(accessible::select(editorPid, start, start + static_cast<int>(sentence.size())));
    ASSERT_EQ(accessible::selection(editorPid).value_or(QString()).toStdString(), sentence.toStdString());

    SinkRecorder recorder;
    ASSERT_TRUE(recorder.start());
    const int from = session->lineCount();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+1")}));
    expectEventLine(*session, QStringLiteral("speak 3 \"%1\"").arg(sentence));
    runFor(9000); // the sentence takes about four seconds
    const std::vector<std::int16_t>& played = recorder.stop();

    const double seconds = SinkRecorder::soundSeconds(played);
    EXPECT_GT(seconds, 2.0);
    EXPECT_LT(seconds, 8.0);
    // The recogniser is made for people and misses much of a synthetic voice: what was played must be heard as
    // well as espeak-ng's own rendering of the sentence is, give or take a word, and that must be a fair part of it.
    QStringList expected = sentence.toLower().split(QRegularExpression(QStringLiteral("[^a-z']+")), Qt::SkipEmptyParts);
    expected.removeDuplicates();
    QStringList heard;
    QStringList heardDirect;
    const int found = wordsHeard(expected, played, &heard);
    const int direct = wordsHeard(expected, espeakRendering(sentence, 192), &heardDirect);
    EXPECT_GE(found, direct - 1) << "heard: " << heard.join(u' ').toStdString()
                                 << "; from espeak-ng itself: " << heardDirect.join(u' ').toStdString();
    EXPECT_GE(found * 3, static_cast<int>(expected.size())) << "heard: " << heard.join(u' ').toStdString();
    EXPECT_EQ(speakLines(from, sentence).size(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), UserClipboard.toStdString());
    // The editor keeps its selection: nothing was typed over it.
    EXPECT_EQ(accessible::selection(editorPid).value_or(QString()).toStdString(), sentence.toStdString());
}

TEST_F(ReadingVoice, AMessageBoxIsAnnouncedOnce)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zenity")).isEmpty())
        GTEST_SKIP() << "zenity is not installed";
    QString error;
    ASSERT_TRUE(session->start(&error)) << error.toStdString();
    expectEventLine(*session, QStringLiteral("announcer on"));

    SinkRecorder recorder;
    ASSERT_TRUE(recorder.start());
    const int from = session->lineCount();
    QProcess zenity;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    env.remove(QStringLiteral("NO_AT_BRIDGE"));
    zenity.setProcessEnvironment(env);
    zenity.start(QStringLiteral("zenity"),
        {QStringLiteral("--info"), QStringLiteral("--title=Backup"),
            QStringLiteral("--text=The backup has finished.")});
    ASSERT_TRUE(zenity.waitForStarted(10000));
    const QString text = QStringLiteral("The backup has finished.");
    EXPECT_TRUE(VoiceSession::waitFor([&] { return !speakLines(from, text).isEmpty(); }, 20000))
        << session->transcript().toStdString();
    // The box stays in front for several ticks of the announcer.
    runFor(6000);
    const std::vector<std::int16_t>& played = recorder.stop();
    zenity.kill();
    zenity.waitForFinished(5000);

    EXPECT_EQ(speakLines(from, text).size(), 1) << session->transcript().toStdString();
    EXPECT_EQ(soundBursts(played), 1);
    const double seconds = SinkRecorder::soundSeconds(played);
    EXPECT_GT(seconds, 0.8);
    EXPECT_LT(seconds, 4.0);
}

} // namespace
