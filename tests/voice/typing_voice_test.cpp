// Read as I Type with the real sayo program and the espeak-ng voice: in Words mode, each word typed into mousepad
// with xdotool is spoken when its space is typed, and the desktop's speakers play it.
#include "VoiceChecks.h"
#include "support/AccessibleProbe.h"
#include "support/SinkRecorder.h"
#include "support/TestDesktopApps.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace sayo;
using namespace sayo::testsupport;

TEST(TypingVoice, WordsTypedIntoMousepadAreSpokenOneByOne)
{
    const QString skip = desktopVoiceTestSkipReason();
    if (!skip.isEmpty())
        GTEST_SKIP() << skip.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
        GTEST_SKIP() << "parec is not installed";
    VoiceSession session;
    DesktopApp editor;
    QString error;
    const WindowId window = editor.start(QStringLiteral("mousepad"), {}, &error);
    ASSERT_NE(window, 0u) << error.toStdString();
    const qint64 editorPid = editor.pid();
    ASSERT_TRUE(VoiceSession::waitFor([&] { return accessible::text(editorPid).has_value(); }));

    ASSERT_TRUE(session.start(&error, {QStringLiteral("--open=frmSpeakType")})) << error.toStdString();
    expectEventLine(session, QStringLiteral("show frmSpeakType"));
    const qint64 sayo = session.sayoPid();
    ASSERT_TRUE(clickControl(session, sayo, AccessibleKind::RadioButton, QStringLiteral("Words")));
    ASSERT_TRUE(clickControl(session, sayo, AccessibleKind::Button, QStringLiteral("Start")));
    expectEventLine(session, QStringLiteral("keymonitor trigger \" \" Macro5"));
    expectEventLine(session, QStringLiteral("keymonitor start"));

    const std::optional<QRect> page = accessible::rect(editorPid, AccessibleKind::EditorText);
    ASSERT_TRUE(page);
    ASSERT_TRUE(clickAt(page->center()));
    ASSERT_TRUE(VoiceSession::waitFor([&] { return session.activeWindow() == window; }, 10000));

    SinkRecorder speakers;
    ASSERT_TRUE(speakers.start());
    const int from = session.lineCount();
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("120"),
        QStringLiteral("hello brave world ")}));
    expectEventLine(session, QStringLiteral("speak 1 \"hello \""));
    expectEventLine(session, QStringLiteral("speak 1 \"brave \""));
    expectEventLine(session, QStringLiteral("speak 1 \"world \""));
    // Let the last word play out.
    QElapsedTimer played;
    played.start();
    VoiceSession::waitFor([&] { return played.elapsed() >= 3000; }, 4000);
    const double seconds = SinkRecorder::soundSeconds(speakers.stop());

    EXPECT_EQ(session.linesFrom(from).filter(QStringLiteral("speak 1 ")).size(), 3)
        << session.transcript().toStdString();
    // Three short words at espeak-ng's default rate: clearly more than a click, less than a long sentence.
    EXPECT_GT(seconds, 0.6) << session.transcript().toStdString();
    EXPECT_LT(seconds, 8.0);
    EXPECT_EQ(accessible::text(editorPid).value_or(QString()), QStringLiteral("hello brave world "));
}
