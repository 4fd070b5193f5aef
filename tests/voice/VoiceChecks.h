#pragma once

#include "VoiceSession.h"
#include "support/SpokenAudio.h"
#include "support/TestDesktopApps.h"

#include "support/AccessibleProbe.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace sayo::testsupport {

/// Why a voice test cannot run here ("" when it can): it needs the private test desktop and the speech tools.
inline QString voiceTestSkipReason()
{
    if (!insideTestDesktop())
        return QStringLiteral("needs the private test desktop (scripts/test-desktop)");
    return missingSpeechTools();
}

/// As voiceTestSkipReason, for the tests that also click and type in other programs (xdotool). When they can run,
/// Qt programs started afterwards (featherpad, Sayo) show their widgets on the accessibility bus, which they do only
/// when asked at start.
inline QString desktopVoiceTestSkipReason()
{
    const QString skip = voiceTestSkipReason();
    if (!skip.isEmpty())
        return skip;
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return QStringLiteral("xdotool is not installed");
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    return {};
}

/// Runs xdotool while the event loop keeps serving the clipboard the test may own.
inline bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForStarted(5000))
        return false;
    VoiceSession::waitFor([&] { return process.state() == QProcess::NotRunning; }, 10000);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline bool clickAt(QPoint at, int clicks = 1)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(clicks), QStringLiteral("--delay"),
        QStringLiteral("80"), QStringLiteral("1")});
}

/// Clicks the middle of a control once it shows and its place has held for a moment (the window manager may still be
/// framing a window just shown); false when it never does.
inline bool clickControl(VoiceSession& session, qint64 pid, AccessibleKind kind, const QString& name)
{
    std::optional<QRect> r;
    QElapsedTimer still;
    VoiceSession::waitFor(
        [&] {
            const std::optional<QRect> now = accessible::rect(pid, kind, name);
            if (!still.isValid() || now != r) {
                r = now;
                still.start();
            }
            return r.has_value() && still.elapsed() >= 300;
        },
        10000);
    EXPECT_TRUE(r) << "no control " << name.toStdString() << "\n" << session.transcript().toStdString();
    return r && clickAt(r->center());
}

inline QString windowTitle(VoiceSession& session, WindowId window)
{
    X11Connection& x = session.x();
    return QString::fromUtf8(x.bytes(window, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING")).value_or(QByteArray()));
}

// VoiceSession's steps as test checks, with the reason and Sayo's event lines in the failure message.

inline bool saySpoken(VoiceSession& session, const QString& text)
{
    QString error;
    const bool spoken = session.say(text, &error);
    EXPECT_TRUE(spoken) << error.toStdString() << "\n" << session.transcript().toStdString();
    return spoken;
}

inline void expectEventLine(VoiceSession& session, const QString& line, int timeoutMs = 20000)
{
    EXPECT_TRUE(session.expectLine(line, timeoutMs)) << "no line " << line.toStdString() << " in:\n"
                                                     << session.transcript().toStdString();
}

} // namespace sayo::testsupport
