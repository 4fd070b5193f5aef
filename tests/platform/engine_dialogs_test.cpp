/*
 * Tests the pocketsphinx engine's dialogs. Each dialog type opens with the caller's title, the
 * level dialog turns readings into a verdict, and training counts matched words. An added word
 * gets an espeak-ng pronunciation and is stored in lexicon.txt, and the threshold persists in a
 * private engine.ini. Clipped audio asks every context for mic training once. Engines are built
 * from a clock, a trace and options naming an input and a settings folder, and dialogs come from
 * createDialog by type name. Tests that need the model, espeak-ng or the speech tools skip when
 * those are missing.
 */
#include "platform/PrivateFiles.h"
#include "platform/linux/QtClock.h"
#include "platform/pocketsphinx/EngineDialogs.h"
#include "platform/pocketsphinx/SphinxDecoder.h"
#include "platform/pocketsphinx/SphinxSpeechEngine.h"
#include "support/QtTestApp.h"
#include "support/SpokenAudio.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace sayo;
using namespace sayo::sphinx;

namespace {

// Half a second of silence, 16 kHz 16-bit mono: an input that makes the engine available.
bool writeSilence(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // 16000 data bytes are 8000 16-bit samples, which is half a second at 16 kHz.
    const quint32 data = 16000;
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size counts "WAVE" (4), the fmt chunk header (8) and its 16 bytes, the data chunk
    // header (8) and the data: 36 + data.
    out << quint32(36 + data);
    out.writeRawData("WAVEfmt ", 8);
    // fmt size 16, PCM tag 1, mono, 16000 Hz, byte rate 16000 × 2 = 32000, block align 2, 16 bits.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(16000) << quint32(32000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << data;
    out.writeRawData(QByteArray(data, '\0').constData(), data);
    // The stream status stays Ok only if every write succeeded.
    return out.status() == QDataStream::Ok;
}

bool haveModel()
{
    return ModelPaths::installed().exists();
}

} // namespace

TEST(EngineDialogs, EveryDialogTypeConstructsWithTheCallersTitle)
{
    testsupport::qtTestApp();
    QtClock clock;
    Trace trace;
    QTemporaryDir dir;
    // The input path does not exist, yet the engine still has to build every dialog.
    SphinxSpeechEngine engine(clock, trace, {QStringLiteral("/nonexistent/input.wav"), false, {}, dir.path()});
    for (const char* type : {"AddRemoveWord", "MicTraining", "RecoProfileProperties", "UserTraining"}) {
        EXPECT_TRUE(engine.isUISupported(QString::fromLatin1(type), {})) << type;
        auto dialog = engine.createDialog(nullptr, QStringLiteral("Title %1").arg(type), QString::fromLatin1(type), {});
        ASSERT_TRUE(dialog) << type;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Title %1").arg(type));
    }
    // For an unsupported type, the support check, createDialog and displayUI all refuse.
    EXPECT_FALSE(engine.isUISupported(QStringLiteral("EngineProperties"), {}));
    EXPECT_FALSE(engine.createDialog(nullptr, {}, QStringLiteral("EngineProperties"), {}));
    EXPECT_FALSE(engine.displayUI(nullptr, {}, QStringLiteral("EngineProperties"), {}));

    // Without an input the level dialog says so instead of judging silence.
    auto mic = engine.createDialog(nullptr, {}, QStringLiteral("MicTraining"), {});
    EXPECT_TRUE(static_cast<MicTrainingDialog*>(mic.get())->verdictLine().startsWith(QStringLiteral("No input")));
}

TEST(EngineDialogs, MicTrainingGivesAVerdictFromTheLiveLevel)
{
    testsupport::qtTestApp();
    LevelReading now;
    // The dialog reads the level through this function, so changing now and calling poll feeds it
    // readings.
    MicTrainingDialog dialog(nullptr, QStringLiteral("Mic"), [&] { return now; });
    const auto verdictAfter = [&](double rms, double peak) {
        for (int i = 0; i < 20; ++i) { // past the remembered stretch
            now.rmsDb = rms;
            now.peakDb = peak;
            dialog.poll();
        }
        return dialog.verdictLine();
    };
    // The three verdicts by example: -60/-50 dB is too quiet, -20/-8 dB is good, -3/0 dB is
    // clipping. Each call replaces the whole remembered stretch, so the earlier readings do not
    // affect the next verdict.
    EXPECT_TRUE(verdictAfter(-60, -50).startsWith(QStringLiteral("Too quiet")));
    EXPECT_TRUE(verdictAfter(-20, -8).startsWith(QStringLiteral("Good")));
    EXPECT_TRUE(verdictAfter(-3, 0).startsWith(QStringLiteral("Clipping")));
}

TEST(EngineDialogs, UserTrainingCountsTheWordsOfEachPrompt)
{
    testsupport::qtTestApp();
    // Matching ignores case and punctuation, so "What time, is" gives 3 of the prompt's words.
    EXPECT_EQ(
        UserTrainingDialog::wordsRecognised(QStringLiteral("what time is it"), QStringLiteral("What time, is")), 3);
    // A word counts at most as often as it appears in the prompt: "the" appears twice in the
    // prompt and is heard three times, giving 2.
    EXPECT_EQ(UserTrainingDialog::wordsRecognised(QStringLiteral("the dog the cat"), QStringLiteral("the the the")), 2);
    EXPECT_EQ(UserTrainingDialog::wordsRecognised(QStringLiteral("open"), QString()), 0);

    std::function<void(const QString&)> engineHeard;
    int stops = 0;
    {
        // The first function starts listening and receives the callback for heard text, returning
        // true once started; the second stops listening.
        UserTrainingDialog dialog(nullptr, QStringLiteral("Train"),
            {[&](std::function<void(const QString&)> heard) {
                 engineHeard = std::move(heard);
                 return true;
             },
                [&] { ++stops; }});
        // The first push button found is taken as Start.
        dialog.findChildren<QPushButton*>().first()->click(); // Start
        ASSERT_TRUE(engineHeard);
        engineHeard(QStringLiteral("open a calculator"));
        // skip records the current prompt as skipped, giving the second result.
        dialog.skip();
        ASSERT_EQ(dialog.results().size(), 2);
        EXPECT_TRUE(dialog.results()[0].contains(QStringLiteral("2 of 3 words"))) << dialog.results()[0].toStdString();
        EXPECT_TRUE(dialog.results()[1].endsWith(QStringLiteral("skipped")));
        EXPECT_EQ(stops, 0);
    }
    EXPECT_EQ(stops, 1); // closing the dialog stops listening
}

TEST(EngineDialogs, AddedWordGetsAnEspeakPronunciationAndWorksInGrammars)
{
    testsupport::qtTestApp();
    if (!haveModel() || QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
        GTEST_SKIP() << "needs the pocketsphinx-en-us model and espeak-ng";
    QTemporaryDir dir;
    const QString audio = dir.filePath(QStringLiteral("silence.wav"));
    ASSERT_TRUE(writeSilence(audio));
    const QString grammarFile = dir.filePath(QStringLiteral("g.xml"));
    {
        QFile g(grammarFile);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(R"(<GRAMMAR LANGID="409"><RULE NAME="Call" TOPLEVEL="ACTIVE">call zorblax</RULE></GRAMMAR>)");
    }
    QtClock clock;
    Trace trace;
    SphinxSpeechEngine engine(clock, trace, {audio, false, {}, dir.path()});
    ASSERT_TRUE(engine.available()) << engine.reason().toStdString();

    // The word is given with surrounding spaces, which the dialog trims before showing it.
    auto dialog = engine.createDialog(
        nullptr, QStringLiteral("Words"), QStringLiteral("AddRemoveWord"), QStringLiteral(" Zorblax "));
    auto* words = static_cast<AddRemoveWordDialog*>(dialog.get());
    auto* word = dialog->findChild<QLineEdit*>(QStringLiteral("word"));
    auto* phones = dialog->findChild<QLineEdit*>(QStringLiteral("phones"));
    EXPECT_EQ(word->text(), QStringLiteral("Zorblax"));
    const QString guessed = phones->text(); // filled from espeak-ng as the dialog opened
    EXPECT_TRUE(guessed.startsWith(QStringLiteral("Z "))) << guessed.toStdString();

    phones->setText(QStringLiteral("Z AO R B L AE K S")); // the user's own correction wins
    ASSERT_TRUE(words->addWord());
    EXPECT_EQ(dialog->findChild<QListWidget*>(QStringLiteral("words"))->count(), 1);
    // A phone with a stress digit together with an unknown phone must be refused, with a status
    // message.
    phones->setText(QStringLiteral("Z1 Q"));
    EXPECT_FALSE(words->addWord());
    EXPECT_FALSE(dialog->findChild<QLabel*>(QStringLiteral("status"))->text().isEmpty());

    QFile lexicon(dir.filePath(QStringLiteral("lexicon.txt")));
    ASSERT_TRUE(lexicon.open(QIODevice::ReadOnly));
    // The lexicon stores the word in lower case, a tab, and the phones as the user typed them.
    EXPECT_EQ(lexicon.readAll(), QByteArray("zorblax\tZ AO R B L AE K S\n"));

    auto context = engine.createSharedContext();
    const GrammarLoad load = context->createGrammar(1)->loadCommandsFromFile(grammarFile, false);
    EXPECT_TRUE(load.ok) << load.error.toStdString();

    // A new engine reads the word back from the program folder.
    SphinxSpeechEngine next(clock, trace, {audio, false, {}, dir.path()});
    // A fresh engine over the same folder lists the saved word.
    auto again = next.createDialog(nullptr, {}, QStringLiteral("AddRemoveWord"), {});
    EXPECT_EQ(again->findChild<QListWidget*>(QStringLiteral("words"))->count(), 1);
}

// Qt reports the owner's bits twice, as owner and as user.
constexpr QFileDevice::Permissions UserPermissions
    = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;

TEST(EngineDialogs, ThresholdFromTheProfileDialogPersistsAcrossEngines)
{
    testsupport::qtTestApp();
    QTemporaryDir dir;
    // A umask of 022 would leave new files readable by group and others, so the later mode check
    // shows the engine sets the mode itself.
    const mode_t umaskBefore = ::umask(022);
    const auto restoreUmask = qScopeGuard([&] { ::umask(umaskBefore); });
    QtClock clock;
    Trace trace;
    // An empty input is enough here, because only the threshold and its settings file are checked.
    const SphinxSpeechEngine::Options options{QString(), false, {}, dir.path()};
    {
        SphinxSpeechEngine engine(clock, trace, options);
        EXPECT_EQ(engine.threshold(), DefaultThreshold);
        auto dialog = engine.createDialog(nullptr, {}, QStringLiteral("RecoProfileProperties"), {});
        auto* profile = static_cast<RecoProfileDialog*>(dialog.get());
        EXPECT_EQ(profile->threshold(), DefaultThreshold);
        dialog->findChild<QSlider*>(QStringLiteral("threshold"))->setValue(-6); // towards accurate
        engine.setThreshold(profile->threshold());
    }
    SphinxSpeechEngine engine(clock, trace, options);
    EXPECT_EQ(engine.threshold(), -6.0);
    // The mask drops the user bits that Qt reports twice, so only the owner, group and other bits
    // are compared with PrivateFileMode.
    EXPECT_EQ(QFile::permissions(dir.filePath(QStringLiteral("engine.ini"))) & ~UserPermissions, PrivateFileMode)
        << "the engine's settings are the user's alone, whatever the umask";

    // A damaged settings file falls back to the default.
    QFile ini(dir.filePath(QStringLiteral("engine.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // A threshold that is not a number must be ignored when the file is read.
    ini.write("[General]\nthreshold=loud\n");
    ini.close();
    SphinxSpeechEngine damaged(clock, trace, options);
    EXPECT_EQ(damaged.threshold(), DefaultThreshold);
}

TEST(EngineDialogs, ClippingUtterancesAskEveryContextForMicTrainingOnce)
{
    testsupport::qtTestApp();
    if (const QString missing = testsupport::missingSpeechTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QTemporaryDir dir;
    const QString audio = dir.filePath(QStringLiteral("loud.raw"));
    // Turned up until it clips, as a microphone set far too loud would.
    ASSERT_TRUE(testsupport::writeRaw(audio,
        testsupport::fliteRecording(
            {QStringLiteral("scroll down"), QStringLiteral("next window"), QStringLiteral("scroll down"),
                QStringLiteral("next window"), QStringLiteral("scroll down")},
            12.0)));
    const QString grammarFile = dir.filePath(QStringLiteral("g.xml"));
    {
        QFile g(grammarFile);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(R"(<GRAMMAR LANGID="409"><RULE NAME="Scroll" TOPLEVEL="ACTIVE">scroll down</RULE>
                   <RULE NAME="Next" TOPLEVEL="ACTIVE">next window</RULE></GRAMMAR>)");
    }
    QtClock clock;
    Trace trace;
    SphinxSpeechEngine engine(clock, trace, {audio, false, {}, dir.path()});
    ASSERT_TRUE(engine.available()) << engine.reason().toStdString();
    auto first = engine.createSharedContext();
    auto second = engine.createSharedContext();
    int results = 0;
    QStringList requests;
    const auto count = [&](const RecoResult&) { ++results; };
    // The fourth slot receives dialog requests by type name. The first context also counts every
    // result, whether accepted or not.
    first->setEvents({count, count, {}, [&](const QString& type) { requests << "first " + type; }, {}});
    second->setEvents({{}, {}, {}, [&](const QString& type) { requests << "second " + type; }, {}});
    ASSERT_TRUE(first->createGrammar(1)->loadCommandsFromFile(grammarFile, false).ok);

    const QDeadlineTimer deadline(30000);
    while (results < 4 && !deadline.hasExpired()) // one more after the request
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // One more pass delivers any request still queued when the loop stopped.
    QCoreApplication::processEvents();
    EXPECT_GE(results, 4) << results;
    // Each context is asked exactly once, in creation order, even the second, which has no grammar
    // loaded.
    EXPECT_EQ(requests, QStringList({"first MicTraining", "second MicTraining"}));
}
