// Voice commands end to end: the real sayo program on the private test desktop, its speech engine
// listening to a FIFO microphone into which flite speaks, checked through its event lines and the
// windows of real editors.
#include "VoiceChecks.h"
#include "support/SpokenAudio.h"
#include "support/TestDesktopApps.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace sayo;
using namespace sayo::testsupport;

namespace {

// Section and key that startSayo writes before launch; the value chosen per test (alwayslistening,
// onf12, oncomputer) decides how Sayo waits for speech.
const QString ListeningMode = QStringLiteral("LISTENINGMODE");
const QString Startup = QStringLiteral("STARTUP");

class VoiceCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString skip = voiceTestSkipReason();
        if (!skip.isEmpty())
            GTEST_SKIP() << skip.toStdString();
        // Built only after the skip check, so a skipped test creates no session, and every test
        // body can dereference session without checking it.
        session = std::make_unique<VoiceSession>();
    }

    // Starts Sayo in mode; false (with a test failure) when it cannot start.
    bool startSayo(const QString& mode)
    {
        // The mode is written before start so that Sayo reads it at launch; a failed write is
        // recorded as a failure but start is still tried.
        EXPECT_TRUE(session->setting(Startup, ListeningMode, mode));
        QString error;
        const bool started = session->start(&error);
        EXPECT_TRUE(started) << error.toStdString();
        return started;
    }

    bool say(const QString& text) { return saySpoken(*session, text); }

    // Twenty seconds by default, which leaves room for recognition of a spoken phrase to finish.
    void expectLine(const QString& line, int timeoutMs = 20000) { expectEventLine(*session, line, timeoutMs); }

    WindowId startEditor(DesktopApp& app, const QString& program)
    {
        QString error;
        const WindowId window = app.start(program, {}, &error);
        EXPECT_NE(window, 0u) << error.toStdString();
        return window;
    }

    bool activate(WindowId window)
    {
        // The exit code of xdotool is ignored: success is judged only by the session seeing window
        // as the active one within ten seconds.
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(window)});
        return VoiceSession::waitFor([&] { return session->activeWindow() == window; }, 10000);
    }

    QString title(WindowId window)
    {
        X11Connection& x = session->x();
        // A window without a UTF-8 _NET_WM_NAME gives an empty title, which then sorts before any
        // other.
        return QString::fromUtf8(x.bytes(window, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING")).value_or(QByteArray()));
    }

    std::unique_ptr<VoiceSession> session;
};

TEST_F(VoiceCommands, AlwaysListeningCalculatorStartsTheCalculator)
{
    const QString calculator = QStringLiteral("gnome-calculator");
    session->standIn(calculator);
    ASSERT_TRUE(startSayo(QStringLiteral("alwayslistening")));
    ASSERT_TRUE(say(QStringLiteral("calculator")));

    EXPECT_TRUE(VoiceSession::waitFor([&] { return session->standInStarts(calculator) > 0; }))
        << session->transcript().toStdString();
    expectLine(QStringLiteral("status \"Heard: Calculator\""));
    // Checked after the status line has appeared, so a second start caused by the same utterance
    // would already have been counted.
    EXPECT_EQ(session->standInStarts(calculator), 1);
}

TEST_F(VoiceCommands, OnF12ThenMaximiseWindowMaximisesTheFocusedEditor)
{
    DesktopApp editor;
    const WindowId window = startEditor(editor, QStringLiteral("mousepad"));
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(activate(window));
    ASSERT_TRUE(startSayo(QStringLiteral("onf12")));
    // The hotkey must be registered before F12 is sent, or the key press would reach no listener.
    expectLine(QStringLiteral("hotkey register 4 0 123"));

    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F12")});
    expectLine(QStringLiteral("status \"Sayo is listening...\""));
    ASSERT_TRUE(say(QStringLiteral("maximise window")));

    EXPECT_TRUE(VoiceSession::waitFor([&] {
        return session->hasState(window, "_NET_WM_STATE_MAXIMIZED_VERT")
            && session->hasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ");
    })) << session->transcript().toStdString();
    expectLine(QStringLiteral("status \"Heard: Maximise Window\""));
    EXPECT_EQ(session->activeWindow(), window);
}

// The first "next window" after start only picks the first entry of the title-sorted list; the
// second activates it. Each command needs the wake word first.
TEST_F(VoiceCommands, OnComputerNextWindowActivatesTheNextWindow)
{
    DesktopApp mousepad;
    DesktopApp featherpad;
    const WindowId one = startEditor(mousepad, QStringLiteral("mousepad"));
    const WindowId two = startEditor(featherpad, QStringLiteral("featherpad"));
    ASSERT_TRUE(one != 0 && two != 0);
    // The window whose title sorts first, ignoring case, is the target; the other one is activated
    // so that the target is not already active at start. For example, with titles "b" and "A",
    // first is two and one is activated.
    const bool oneFirst = title(one).compare(title(two), Qt::CaseInsensitive) < 0;
    const WindowId first = oneFirst ? one : two;
    ASSERT_TRUE(activate(oneFirst ? two : one));
    ASSERT_TRUE(startSayo(QStringLiteral("oncomputer")));
    expectLine(QStringLiteral("status \"Sayo: On \\\"Computer\\\"\""));

    for (int round = 1; round <= 2; ++round) {
        // Each round inspects only the lines written after this mark, so round 2 is not credited
        // with round 1's output.
        const int mark = session->lineCount();
        ASSERT_TRUE(say(QStringLiteral("computer")));
        expectLine(QStringLiteral("status \"Heard: Computer\""));
        ASSERT_TRUE(say(QStringLiteral("next window")));
        // Waiting for this line makes sure the round's reaction is complete before its lines are
        // read.
        expectLine(QStringLiteral("grammar Grammar2 active"));
        const QStringList lines = session->linesFrom(mark);
        const bool activated = lines.contains(QStringLiteral("activate %1").arg(first));
        // Round 1 must not activate the window and round 2 must, matching the pick-then-activate
        // order described above the test.
        EXPECT_EQ(activated, round == 2) << "round " << round << ":\n" << lines.join(u'\n').toStdString();
    }
    EXPECT_TRUE(VoiceSession::waitFor([&] { return session->activeWindow() == first; }, 5000));
}

TEST_F(VoiceCommands, NonsenseGetsLowConfidenceAndTheDidYouSayWindowButNoCommand)
{
    ASSERT_TRUE(startSayo(QStringLiteral("alwayslistening")));
    // Taken before speaking, so only lines caused by this utterance are scanned afterwards.
    const int mark = session->lineCount();
    ASSERT_TRUE(say(QStringLiteral("the purple elephant painted seven bicycles yesterday")));

    expectLine(QStringLiteral("status \"...low confidence\""));
    expectLine(QStringLiteral("load frmAlternates"));
    // Waiting for the unload means the whole episode has been logged before the scan below starts.
    expectLine(QStringLiteral("unload frmAlternates")); // it goes by itself: the whole episode is over
    for (const QString& line : session->linesFrom(mark)) {
        // Only line starts are compared, so a line that merely contains one of these words
        // elsewhere does not count as a command.
        for (const char* command : {"run ", "sendkeys ", "key down ", "activate ", "shell ", "open ", "minimize-all"})
            EXPECT_FALSE(line.startsWith(QLatin1String(command))) << line.toStdString();
    }
}

} // namespace
