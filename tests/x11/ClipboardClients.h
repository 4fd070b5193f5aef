#pragma once

// The other clipboard clients of the X11 clipboard tests: a second instance of the test program (Helper) and a
// raw Xlib client (OtherClient).

#include "support/QtTestApp.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QProcess>
#include <QString>

#include <initializer_list>
#include <iterator>
#include <optional>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace sayo::clipboardtest {

// A second instance of this program, started by a test, serves as another
// clipboard client over Qt's clipboard: "own:TEXT" holds TEXT until its input
// closes, "own-png" holds pngBytes() as image/png only, "read" prints what the
// clipboard holds, "read-mime:TYPE" the size and SHA-256 of that format,
// "history" acts as a clipboard history that reads every new clipboard, and
// "manager" as a clipboard manager that takes the clipboard on SAVE_TARGETS.
inline constexpr const char* HelperVariable = "SAYO_CLIPBOARD_HELPER";
inline constexpr const char* HelperMark = "helper:";

/// An image in PNG's clothing, large enough to go out incrementally.
inline QByteArray pngBytes()
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    quint32 state = 12345;
    while (bytes.size() < 300 * 1024) {
        state = state * 1664525u + 1013904223u;
        bytes.append(static_cast<char>(state >> 24));
    }
    return bytes;
}

inline QString sizeAndHash(const QByteArray& bytes)
{
    return QString("%1 %2")
        .arg(bytes.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
}

inline bool onXcb()
{
    testsupport::qtTestApp();
    return QGuiApplication::platformName() == "xcb";
}

/// Starts the helper in the given mode; its output lines after the mark.
class Helper {
public:
    explicit Helper(const QString& mode)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(HelperVariable, mode);
        m_process.setProcessEnvironment(env);
        m_process.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ClipboardHelper.Run"});
    }
    ~Helper()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    /// Waits for a line "helper:WORD..." while Sayo's side keeps serving; returns the rest, nullopt on time-out.
    std::optional<QString> line(int timeoutMs = 10000)
    {
        std::optional<QString> result;
        testsupport::runEventsUntil(
            [&] {
                m_output += m_process.readAllStandardOutput();
                const qsizetype at = m_output.indexOf(HelperMark);
                const qsizetype end = at < 0 ? -1 : m_output.indexOf("\n", at);
                if (end >= 0) {
                    const qsizetype from = at + qstrlen(HelperMark);
                    result = QString::fromUtf8(m_output.mid(from, end - from));
                    m_output.remove(0, end + 1);
                }
                return result.has_value() || m_process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return result;
    }
    bool finish()
    {
        m_process.closeWriteChannel();
        const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(10000);
        return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

/// Another X client on a connection of its own, for keys and raw selection requests.
class OtherClient {
public:
    OtherClient()
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(m_display, m_window, PropertyChangeMask);
        XSync(m_display, False);
    }
    ~OtherClient()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Display* display() const { return m_display; }
    Window window() const { return m_window; }
    Atom atom(const char* name) { return XInternAtom(m_display, name, False); }

    struct Reply {
        Atom property = None; // None: refused
        Atom type = None;
        int format = 0;
        QByteArray bytes;        // 8-bit data
        std::vector<long> longs; // 32-bit data
    };

    /// Asks the CLIPBOARD owner for target into property (None: leave it out) and reads
    /// the reply as it stands, without deleting it; nullopt when no answer comes.
    std::optional<Reply> convert(Atom target, Atom property, Time time = CurrentTime)
    {
        XConvertSelection(m_display, atom("CLIPBOARD"), target, property, m_window, time);
        XFlush(m_display);
        std::optional<Reply> reply;
        testsupport::runEventsUntil([&] {
            XEvent e;
            while (!reply && XCheckTypedWindowEvent(m_display, m_window, SelectionNotify, &e)) {
                if (e.xselection.target == target)
                    reply = read(e.xselection.property);
            }
            return reply.has_value();
        });
        return reply;
    }

    /// Waits for a new value of property on our window.
    bool waitForNewValue(Atom property)
    {
        return testsupport::runEventsUntil([&] {
            XEvent e;
            while (XCheckTypedWindowEvent(m_display, m_window, PropertyNotify, &e)) {
                if (e.xproperty.atom == property && e.xproperty.state == PropertyNewValue)
                    return true;
            }
            return false;
        });
    }

    void press(std::initializer_list<unsigned long> keysyms)
    {
        for (unsigned long k : keysyms)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, k), True, CurrentTime);
        for (auto k = std::rbegin(keysyms); k != std::rend(keysyms); ++k)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, *k), False, CurrentTime);
        XSync(m_display, False);
    }

    /// The process id of the window that has the keyboard focus, or of its frame's client.
    qint64 focusedPid()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        const Atom pidAtom = atom("_NET_WM_PID");
        for (Window w = focus; w > PointerRoot;) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(
                    m_display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
                    == Success
                && data && count == 1) {
                const qint64 pid = *reinterpret_cast<unsigned long*>(data);
                XFree(data);
                return pid;
            }
            if (data)
                XFree(data);
            Window root = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(m_display, w, &root, &parent, &children, &n))
                break;
            if (children)
                XFree(children);
            w = parent == root ? 0 : parent;
        }
        return 0;
    }

    /// The window that has the keyboard focus.
    Window focusedWindow()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        return focus;
    }

    /// The property on our window as it stands.
    Reply read(Atom property)
    {
        Reply reply;
        reply.property = property;
        if (property == None)
            return reply;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(m_display, m_window, property, 0, 1 << 24, False, AnyPropertyType, &reply.type,
            &reply.format, &count, &after, &data);
        if (data && reply.format == 8)
            reply.bytes = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
        if (data && reply.format == 32)
            reply.longs.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        if (data)
            XFree(data);
        return reply;
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
};
} // namespace sayo::clipboardtest
