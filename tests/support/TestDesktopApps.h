#pragma once

#include "platform/Types.h"
#include "platform/x11/X11Connection.h"
#include "support/QtTestApp.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

// Programs started inside the private test desktop (scripts/test-desktop),
// for tests that hold Sayo's X11 backend against real applications.

namespace sayo::testsupport {

/// Inside the test desktop the application must talk to the X server, not to
/// the offscreen platform a plain qtTestApp() picks. Set before main(), so it
/// holds whichever test creates the application first.
inline const bool desktopTestPlatformChosen = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}();

/// Whether this test runs inside scripts/test-desktop with the application on
/// the X server. Creates the application on first use.
inline bool insideTestDesktop()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("SAYO_TEST_MIC_FIFO"))
        return false;
    qtTestApp();
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

/// One program run in the test desktop: start() launches it and waits for
/// its top-level window; the destructor (or stop()) kills it.
///
/// The window is found on the X server itself (_NET_CLIENT_LIST, matched by
/// _NET_WM_PID), independently of the desktop under test. GUI thread only.
class DesktopApp {
public:
    DesktopApp() = default;
    ~DesktopApp() { stop(); }
    DesktopApp(const DesktopApp&) = delete;
    DesktopApp& operator=(const DesktopApp&) = delete;

    /// Starts program with arguments and returns its first normal top-level
    /// window once the window manager lists it, waiting up to timeoutMs. On
    /// failure returns 0 and says why in *error (not found, exited early,
    /// no window in time); whatever was started is stopped again.
    WindowId start(const QString& program, const QStringList& arguments, QString* error, int timeoutMs = 20000)
    {
        stop();
        if (!openConnection(error))
            return 0;
        if (QStandardPaths::findExecutable(program).isEmpty())
            return fail(error, program + " is not installed");
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->start(program, arguments);
        if (!m_process->waitForStarted(timeoutMs))
            return fail(error, program + " did not start: " + m_process->errorString());

        bool exited = false;
        m_x->waitUntil(
            [&] {
                m_window = findWindow();
                exited = m_process->state() == QProcess::NotRunning || m_process->waitForFinished(0);
                return m_window != 0 || exited;
            },
            timeoutMs);
        if (m_window)
            return m_window;
        return fail(error, program + (exited ? " exited before showing a window" : " showed no window in time"));
    }

    /// Kills the program (if running) and waits until it is gone.
    void stop()
    {
        m_window = 0;
        if (!m_process)
            return;
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        m_process.reset();
    }

    WindowId window() const { return m_window; }
    qint64 pid() const { return m_process ? m_process->processId() : 0; }
    bool running() const { return m_process && m_process->state() != QProcess::NotRunning; }

private:
    bool openConnection(QString* error)
    {
        if (m_x)
            return true;
        qtTestApp(); // the connection's event pump needs the application
        QString reason;
        m_x = X11Connection::open(QByteArray(), &reason);
        if (!m_x && error)
            *error = "no X display: " + reason;
        return m_x != nullptr;
    }

    WindowId findWindow()
    {
        const qint64 pid = m_process->processId();
        const auto windowAtom = m_x->atom("WINDOW");
        const auto cardinal = m_x->atom("CARDINAL");
        const auto atomAtom = m_x->atom("ATOM");
        const auto normal = m_x->atom("_NET_WM_WINDOW_TYPE_NORMAL");
        for (auto w : m_x->longs(m_x->root(), m_x->atom("_NET_CLIENT_LIST"), windowAtom)) {
            const auto owner = m_x->longs(w, m_x->atom("_NET_WM_PID"), cardinal);
            if (owner.empty() || static_cast<qint64>(owner.front()) != pid)
                continue;
            const auto types = m_x->longs(w, m_x->atom("_NET_WM_WINDOW_TYPE"), atomAtom);
            if (types.empty() || types.front() == normal)
                return w;
        }
        return 0;
    }

    WindowId fail(QString* error, const QString& reason)
    {
        if (error)
            *error = reason;
        stop();
        return 0;
    }

    std::unique_ptr<X11Connection> m_x;
    std::unique_ptr<QProcess> m_process;
    WindowId m_window = 0;
};

/// Text in the key notation, to type it: special characters in braces, line breaks as Enter.
inline QString typedText(const QString& text)
{
    QString keys;
    for (QChar c : text) {
        if (c == u'\n')
            keys += QStringLiteral("{ENTER}");
        else if (QStringLiteral("+^%~(){}[]").contains(c))
            keys += u'{' + c + u'}';
        else
            keys += c;
    }
    return keys;
}

} // namespace sayo::testsupport
