// Sayo ends while it dictates into mousepad: by SIGTERM (logout), SIGINT (Ctrl+C), SIGHUP (its terminal closed), by
// losing its X connection, or killed outright (SIGKILL, a crash's SIGABRT). Whichever way, the speakers it muted are
// unmuted, on the sink it muted although headphones became the default meanwhile. After SIGTERM, SIGINT and SIGHUP it
// leaves the orderly way: the editor's title has no mark, and the desktop's clipboard manager holds the user's own
// clipboard text, handed over at exit.
#include "VoiceChecks.h"
#include "support/AccessibleProbe.h"
#include "support/TestDesktopApps.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <csignal>

#include <X11/Xlib.h>

using namespace sayo;
using namespace sayo::testsupport;

namespace {

const QString TitleMark = QStringLiteral("Sayo Dictation - ");
const QString UserClipboard = QStringLiteral("the user's own clipboard text");

struct Ending {
    const char* name;
    int signo;    // 0: Sayo's X connection is cut by the server (as when the display goes away)
    bool orderly; // Sayo unloads as from the tray's Exit
};

QString pactl(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), arguments);
    VoiceSession::waitFor([&] { return p.state() == QProcess::NotRunning; }, 10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

QString speakersMute()
{
    return pactl({QStringLiteral("get-sink-mute"), QStringLiteral("sayo_null")});
}

/// The desktop's clipboard manager (a stand-in), which takes the clipboard over when its owner leaves.
class ClipboardManager {
public:
    ClipboardManager() { m_process.start(QStringLiteral(SAYO_TEST_CLIPBOARD_MANAGER), {}); }
    ~ClipboardManager()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }
    /// Waits for a line of the manager's that starts with prefix.
    bool said(const QByteArray& prefix, int timeoutMs = 10000)
    {
        return VoiceSession::waitFor(
                   [&] {
                       m_output += m_process.readAllStandardOutput();
                       for (const QByteArray& line : m_output.split('\n'))
                           if (line.startsWith(prefix))
                               return true;
                       return m_process.state() == QProcess::NotRunning;
                   },
                   timeoutMs)
            && m_process.state() == QProcess::Running;
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

class SayoEndsWhileDictating : public testing::TestWithParam<Ending> {
protected:
    void SetUp() override
    {
        const QString skip = desktopVoiceTestSkipReason();
        if (!skip.isEmpty())
            GTEST_SKIP() << skip.toStdString();
        session = std::make_unique<VoiceSession>();
    }

    bool clickControl(qint64 pid, AccessibleKind kind, const QString& name)
    {
        return testsupport::clickControl(*session, pid, kind, name);
    }

    QString title(WindowId window) { return windowTitle(*session, window); }

    /// A top-level window of the process pid, or 0.
    WindowId windowOf(qint64 pid)
    {
        X11Connection& x = session->x();
        for (const auto window : x.longs(x.root(), x.atom("_NET_CLIENT_LIST"), x.atom("WINDOW"))) {
            const auto owner = x.longs(window, x.atom("_NET_WM_PID"), x.atom("CARDINAL"));
            if (!owner.empty() && static_cast<qint64>(owner.front()) == pid)
                return window;
        }
        return 0;
    }

    std::unique_ptr<VoiceSession> session;
};

TEST_P(SayoEndsWhileDictating, SpeakersAreUnmutedAndAnOrderlyExitUnmarksTheTitle)
{
    const Ending ending = GetParam();
    DesktopApp editor;
    QString error;
    const WindowId window = editor.start(QStringLiteral("mousepad"), {}, &error);
    ASSERT_NE(window, 0u) << error.toStdString();
    const qint64 editorPid = editor.pid();
    ASSERT_TRUE(VoiceSession::waitFor([&] { return accessible::text(editorPid).has_value(); }));
    ClipboardManager manager;
    ASSERT_TRUE(manager.said("ready"));
    QGuiApplication::clipboard()->setText(UserClipboard);
    const QString ownTitle = title(window);
    ASSERT_EQ(speakersMute(), QStringLiteral("Mute: no"));

    ASSERT_TRUE(session->start(&error, {QStringLiteral("--dictation-tool")})) << error.toStdString();
    expectEventLine(*session, QStringLiteral("show frmFreeDic"));
    const qint64 sayo = session->sayoPid();
    ASSERT_TRUE(clickControl(sayo, AccessibleKind::Button, QStringLiteral("Start")));
    expectEventLine(*session, QStringLiteral("status \"Sayo: Dictation Mode Is On\""));
    EXPECT_EQ(speakersMute(), QStringLiteral("Mute: yes"));
    const std::optional<QRect> page = accessible::rect(editorPid, AccessibleKind::EditorText);
    ASSERT_TRUE(page);
    ASSERT_TRUE(clickAt(page->center()));
    ASSERT_TRUE(VoiceSession::waitFor([&] { return session->activeWindow() == window; }, 10000));

    // One phrase arrives, marking the title and passing through the clipboard.
    ASSERT_TRUE(saySpoken(*session, QStringLiteral("hello world")));
    ASSERT_TRUE(VoiceSession::waitFor([&] { return !accessible::text(editorPid).value_or(QString()).isEmpty(); }))
        << session->transcript().toStdString();
    ASSERT_TRUE(VoiceSession::waitFor([&] { return title(window).startsWith(TitleMark); }, 5000))
        << title(window).toStdString();

    // Headphones are plugged in and become the default output meanwhile (unplugged again at the end: the cases may
    // share one desktop).
    const QString module = pactl(
        {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=headphones")});
    ASSERT_FALSE(module.isEmpty());
    const auto unplug = qScopeGuard([&] {
        pactl({QStringLiteral("unload-module"), module});
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("sayo_null")});
    });
    pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")});

    // Sayo holds the user's text again after its paste.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), UserClipboard.toStdString());

    if (ending.signo != 0) {
        ASSERT_EQ(::kill(static_cast<pid_t>(sayo), ending.signo), 0);
    } else {
        const WindowId own = windowOf(sayo);
        ASSERT_NE(own, 0u);
        XKillClient(session->x().display(), own);
        XSync(session->x().display(), False);
    }
    ASSERT_TRUE(VoiceSession::waitFor([&] { return session->sayoPid() == 0; }, 20000))
        << "Sayo is still running\n"
        << session->transcript().toStdString();

    // An orderly exit unmutes before the process ends; otherwise the watcher Sayo left behind does, a moment later.
    EXPECT_TRUE(
        VoiceSession::waitFor([] { return speakersMute() == QStringLiteral("Mute: no"); }, ending.orderly ? 0 : 5000))
        << session->transcript().toStdString();
    EXPECT_EQ(pactl({QStringLiteral("get-sink-mute"), QStringLiteral("headphones")}), QStringLiteral("Mute: no"));
    if (ending.signo == 0) {
        // Sayo itself unmuted on its way out, the display being no longer needed for that.
        expectEventLine(*session, QStringLiteral("mixer set 7 0"));
    }
    if (!ending.orderly)
        return; // the title and the clipboard lived on a display that is gone for Sayo, or nothing of Sayo's ran
    expectEventLine(*session, QStringLiteral("signal %1").arg(ending.signo));
    expectEventLine(*session, QStringLiteral("mixer set 7 0"));
    expectEventLine(*session, QStringLiteral("clipboard hand-over taken"));
    expectEventLine(*session, QStringLiteral("exit"));
    EXPECT_FALSE(title(window).contains(TitleMark)) << title(window).toStdString();
    EXPECT_TRUE(title(window).contains(ownTitle)) << ownTitle.toStdString();
    // The user's own text outlives Sayo: the clipboard manager took it over at exit.
    EXPECT_TRUE(manager.said("saved "));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), UserClipboard.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Endings, SayoEndsWhileDictating,
    testing::Values(Ending{"SIGTERM", SIGTERM, true}, Ending{"SIGINT", SIGINT, true}, Ending{"SIGHUP", SIGHUP, true},
        Ending{"DisplayLost", 0, false}, Ending{"SIGKILL", SIGKILL, false}, Ending{"SIGABRT", SIGABRT, false}),
    [](const testing::TestParamInfo<Ending>& testInfo) { return std::string(testInfo.param.name); });

} // namespace
