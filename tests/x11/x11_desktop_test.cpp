/*
 * Drives X11Desktop against a real display and window manager. It covers client windows and their
 * styles, activation, minimizing and hiding, titles, typing into real editors, hot keys across
 * lock states and keyboard maps, the keyboard lock, held keys, keyboard map queries, screen facts,
 * message boxes and the tray icon. SetUp connects a fresh desktop whose Trace lines collect in
 * m_lines, so tests check both the desktop's answers and its trace. A second Xlib connection
 * (TestDisplay) makes raw windows and watches keys and root properties from outside. When an
 * environment variable asks for it, the binary also runs as a helper client.
 */
#include "dictation/SendKeys.h"
#include "platform/VirtualKeys.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11ErrorTrap.h"
#include "support/QtTestApp.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace sayo;

// Readable failure messages; internal linkage, found through QString's (global) namespace.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The test program re-runs itself as a Sayo-like client when SAYO_X11_DESKTOP_HELPER
// is "lost": it connects a desktop, says "connected" and runs until the display goes.
[[maybe_unused]] const bool helperMode = [] {
    // Runs during static initialization, before main and gtest. When the variable says lost, the
    // process becomes the helper client and exits without running any test; otherwise it does
    // nothing.
    if (qgetenv("SAYO_X11_DESKTOP_HELPER") != "lost")
        return false;
    // argc and argv are static because QGuiApplication keeps references to them for its whole
    // life.
    static int argc = 1;
    static char name[] = "x11_desktop_helper";
    static char* argv[] = {name, nullptr};
    // The offscreen platform keeps Qt's own windowing off the display, so only X11Desktop connects
    // to it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Trace trace;
    QString error;
    auto desktop = X11Desktop::connect(trace, &error);
    // Exit codes 3 and 4 mark a failed connection and a failing event loop, apart from the code 1
    // the parent test expects when the display goes.
    if (!desktop)
        std::exit(3);
    // What lives off the display (the speakers' mute) is put back before the exit.
    x11errors::setBeforeExit([] { std::fputs("restored off the display\n", stderr); });
    // Flushed so the parent reads connected while the helper stays in its event loop.
    std::printf("connected\n");
    std::fflush(stdout);
    std::exit(app.exec() == 0 ? 0 : 4);
}();

// A nested event loop, so Qt and desktop events keep flowing during the wait.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

/// Runs the event loop until done() holds or timeoutMs passed.
bool runUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    // done is checked before the deadline on each turn, in 20 ms steps, so a condition that
    // already holds succeeds even with a zero timeout.
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        pause(20);
    }
    return true;
}

// True only when the program exits normally with code 0 within 10 seconds.
bool runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

/// A second client of the display for what the test itself does to it.
struct TestDisplay {
    // Null when no display answers; SetUp asserts that it is not.
    Display* d = XOpenDisplay(nullptr);
    ~TestDisplay()
    {
        if (d)
            XCloseDisplay(d);
    }
    Atom atom(const char* name) { return XInternAtom(d, name, False); }
    bool keyDown(KeySym sym)
    {
        // XQueryKeymap fills 32 bytes with one bit per keycode; for example, keycode 50 is bit 2
        // of byte 6. A keysym with no keycode counts as not down.
        char keys[32] = {};
        XQueryKeymap(d, keys);
        const int code = XKeysymToKeycode(d, sym);
        return code != 0 && (keys[code / 8] & (1 << (code % 8)));
    }
    // True when the root's _NET_SHOWING_DESKTOP holds a non-zero first value; a missing property
    // reads as false.
    bool showingDesktop()
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool on = false;
        if (XGetWindowProperty(d, DefaultRootWindow(d), atom("_NET_SHOWING_DESKTOP"), 0, 1, False, XA_CARDINAL, &type,
                &format, &count, &after, &data)
                == Success
            && data && count == 1)
            on = *reinterpret_cast<const long*>(data) != 0;
        if (data)
            XFree(data);
        return on;
    }
    // The window manager's list of managed clients, up to 4096 ids, or empty when the property is
    // unset.
    std::vector<Window> clientList()
    {
        std::vector<Window> result;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, DefaultRootWindow(d), atom("_NET_CLIENT_LIST"), 0, 4096, False, XA_WINDOW, &type,
                &format, &count, &after, &data)
                == Success
            && data) {
            const auto* w = reinterpret_cast<const Window*>(data);
            result.assign(w, w + count);
        }
        if (data)
            XFree(data);
        return result;
    }
};

// How makeRawWindow sets up a window built by hand.
struct RawWindow {
    const char* title;
    const char* type; // _NET_WM_WINDOW_TYPE_..., or nullptr for none
    bool skipTaskbar;
    bool transient; // transient for the first window made
};

class X11DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::qtTestApp();
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the private test desktop (scripts/test-desktop)";
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_NE(m_test.d, nullptr);
        // Every trace line of the desktop goes to m_lines, which tests match against exact lines.
        m_trace.setSink([this](const QString& line) { m_lines << line; });
        QString error;
        m_desktop = X11Desktop::connect(m_trace, &error);
        ASSERT_TRUE(m_desktop) << error.toStdString();
    }

    void TearDown() override
    {
        // The desktop goes first. Then each started process is resumed, since a test may have
        // stopped it, and killed. Raw windows are destroyed last, and the destruction is synced.
        m_desktop.reset();
        for (auto& p : m_processes) {
            ::kill(static_cast<pid_t>(p->processId()), SIGCONT);
            p->kill();
            p->waitForFinished(5000);
        }
        for (Window w : m_rawWindows)
            XDestroyWindow(m_test.d, w);
        XSync(m_test.d, False);
    }

    /// Starts a program; it is killed when the test ends. Returns its process id.
    qint64 start(const QString& program, const QStringList& args)
    {
        auto p = std::make_unique<QProcess>();
        // The child's error output goes to the test's own.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(program, args);
        // The pid is 0 when the program did not start; the QProcess is kept anyway so TearDown
        // cleans it up.
        const qint64 pid = p->waitForStarted(10000) ? p->processId() : 0;
        m_processes.push_back(std::move(p));
        return pid;
    }

    /// The visible client window of process pid whose title contains titlePart.
    WindowId waitForWindow(qint64 pid, const QString& titlePart)
    {
        // Polls for up to 10 s over all top-level windows. The last window matching the process,
        // the title part and visibility wins, and 0 means none showed.
        WindowId found = 0;
        runUntil([&] {
            for (WindowId w : m_desktop->windows->topLevelWindows()) {
                if (m_desktop->windows->windowThread(w) == pid && m_desktop->windows->title(w).contains(titlePart)
                    && m_desktop->windows->isVisible(w))
                    found = w;
            }
            return found != 0;
        });
        return found;
    }

    QString makeFile(const QString& name, const QByteArray& content = {})
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        // Creates or truncates the file and writes content, which is empty by default.
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }

    static QString readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    /// Opens a new file in an editor and brings it to the front.
    WindowId openEditor(const QString& editor, const QString& path)
    {
        const qint64 pid = start(editor, {path});
        // Editors show the file name in their title, which picks the window among those of the
        // process.
        const WindowId w = waitForWindow(pid, QFileInfo(path).fileName());
        if (w != 0) {
            // Bringing the editor forward makes the test's key sequences go to it.
            EXPECT_TRUE(m_desktop->windows->setForeground(w));
        }
        return w;
    }

    /// Waits until the saved file holds expected (editors may add a final line end).
    bool fileBecomes(const QString& path, const QString& expected)
    {
        return runUntil([&] {
            const QString text = readFile(path);
            return text == expected || text == expected + QLatin1Char('\n');
        });
    }

    Window makeRawWindow(const RawWindow& raw)
    {
        Display* d = m_test.d;
        // A 120x80 window at (10,10) on the root, named raw.title.
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 120, 80, 0, 0, 0);
        XStoreName(d, w, raw.title);
        if (raw.type) {
            const Atom type = m_test.atom(raw.type);
            XChangeProperty(d, w, m_test.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                reinterpret_cast<const unsigned char*>(&type), 1);
        }
        if (raw.skipTaskbar) {
            const Atom state = m_test.atom("_NET_WM_STATE_SKIP_TASKBAR");
            XChangeProperty(d, w, m_test.atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                reinterpret_cast<const unsigned char*>(&state), 1);
        }
        // Transient for the first raw window of the test, so only the second and later windows can
        // get an owner.
        if (raw.transient && !m_rawWindows.empty())
            XSetTransientForHint(d, w, m_rawWindows.front());
        // Marks the window as made by this process, so windowThread reports the test's own pid for
        // it.
        const long pid = ::getpid();
        XChangeProperty(d, w, m_test.atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&pid), 1);
        // Mapped and synced so the window manager can take it up, then recorded for TearDown.
        XMapWindow(d, w);
        XSync(d, False);
        m_rawWindows.push_back(w);
        return w;
    }

    QTemporaryDir m_dir;
    TestDisplay m_test;
    Trace m_trace;
    QStringList m_lines;
    std::unique_ptr<X11Desktop> m_desktop;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    std::vector<Window> m_rawWindows;
};

TEST_F(X11DesktopTest, ListsClientWindowsWithTheirStyles)
{
    const Window normal = makeRawWindow({"raw normal", "_NET_WM_WINDOW_TYPE_NORMAL", false, false});
    const Window untyped = makeRawWindow({"raw untyped", nullptr, false, false});
    const Window utility = makeRawWindow({"raw utility", "_NET_WM_WINDOW_TYPE_UTILITY", false, false});
    const Window skipped = makeRawWindow({"raw skip", "_NET_WM_WINDOW_TYPE_NORMAL", true, false});
    const Window dialog = makeRawWindow({"raw dialog", "_NET_WM_WINDOW_TYPE_DIALOG", false, true});
    const Window dock = makeRawWindow({"raw dock", "_NET_WM_WINDOW_TYPE_DOCK", false, false});
    // Waits until the window manager lists all six raw windows in _NET_CLIENT_LIST before the
    // desktop is asked about them.
    ASSERT_TRUE(runUntil([&] {
        const auto managed = m_test.clientList();
        return std::count_if(managed.begin(), managed.end(), [&](Window w) {
            return std::find(m_rawWindows.begin(), m_rawWindows.end(), w) != m_rawWindows.end();
        }) == 6;
    })) << "the window manager did not manage the windows";

    const auto listed = m_desktop->windows->topLevelWindows();
    // Normal and untyped windows count as application windows, and utility and skip-taskbar ones
    // as tool windows. The transient dialog is neither: it has normal as its owner and yields
    // dialog texts.
    const struct {
        Window w;
        bool tool, app, dialog;
        WindowId owner;
    } cases[] = {{normal, false, true, false, 0}, {untyped, false, true, false, 0}, {utility, true, false, false, 0},
        {skipped, true, false, false, 0}, {dialog, false, false, true, normal}};
    for (const auto& c : cases) {
        SCOPED_TRACE(m_desktop->windows->title(c.w).toStdString());
        EXPECT_NE(std::find(listed.begin(), listed.end(), c.w), listed.end());
        EXPECT_TRUE(m_desktop->windows->isWindow(c.w));
        EXPECT_TRUE(m_desktop->windows->isVisible(c.w));
        EXPECT_EQ(m_desktop->windows->parent(c.w), 0u);
        EXPECT_EQ(m_desktop->windows->owner(c.w), c.owner);
        EXPECT_EQ(m_desktop->windows->isToolWindow(c.w), c.tool);
        EXPECT_EQ(m_desktop->windows->isAppWindow(c.w), c.app);
        EXPECT_EQ(m_desktop->windows->windowThread(c.w), ::getpid());
        EXPECT_EQ(m_desktop->dialogs->dialogTexts(c.w).has_value(), c.dialog);
    }
    // A dock is not among the client windows the desktop lists.
    EXPECT_EQ(std::find(listed.begin(), listed.end(), dock), listed.end());
    EXPECT_EQ(m_desktop->windows->title(untyped), QStringLiteral("raw untyped"));

    // Topmost first: the window just brought forward leads the list (a transient stays above its owner).
    ASSERT_TRUE(m_desktop->windows->setForeground(skipped));
    EXPECT_EQ(m_desktop->windows->foreground(), skipped);
    EXPECT_EQ(m_desktop->windows->topLevelWindows().front(), skipped);
    // Bringing normal forward raises its transient with it, so the dialog stays first and normal
    // is second.
    ASSERT_TRUE(m_desktop->windows->setForeground(normal));
    EXPECT_EQ(m_desktop->windows->foreground(), normal);
    const auto stacked = m_desktop->windows->topLevelWindows();
    EXPECT_EQ(std::vector<WindowId>(stacked.begin(), stacked.begin() + 2), (std::vector<WindowId>{dialog, normal}));

    // A window that is gone answers nothing, and does not upset the connection.
    XDestroyWindow(m_test.d, untyped);
    XSync(m_test.d, False);
    // Taken off the list so TearDown does not destroy it a second time.
    std::erase(m_rawWindows, untyped);
    EXPECT_FALSE(m_desktop->windows->isWindow(untyped));
    EXPECT_EQ(m_desktop->windows->title(untyped), QString());
    EXPECT_FALSE(m_desktop->windows->setTitle(untyped, QStringLiteral("x")));
    EXPECT_FALSE(m_desktop->windows->setForeground(untyped));
    EXPECT_FALSE(m_desktop->windows->showWindow(untyped, ShowCommand::Minimize));
}

TEST_F(X11DesktopTest, MinimizesRestoresAndHidesAnEditor)
{
    const QString path = makeFile(QStringLiteral("states.txt"));
    const WindowId w = openEditor(QStringLiteral("mousepad"), path);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(m_desktop->windows->windowClass(w), QStringLiteral("Mousepad"));
    EXPECT_TRUE(m_desktop->windows->isAppWindow(w));
    EXPECT_FALSE(m_desktop->windows->isToolWindow(w));
    EXPECT_FALSE(m_desktop->dialogs->dialogTexts(w).has_value());

    // A minimized window still counts as visible, but it loses the foreground.
    ASSERT_TRUE(m_desktop->windows->showWindow(w, ShowCommand::Minimize));
    EXPECT_TRUE(m_desktop->windows->isMinimized(w));
    EXPECT_TRUE(m_desktop->windows->isVisible(w));
    EXPECT_NE(m_desktop->windows->foreground(), w);

    // Activation restores it and returns once it has the focus: keys typed now arrive.
    std::vector<WindowId> changes;
    // The handler records each foreground change, and the last one must be the editor.
    m_desktop->windows->setForegroundHandler([&](WindowId now) { changes.push_back(now); });
    ASSERT_TRUE(m_desktop->windows->setForeground(w));
    EXPECT_TRUE(runUntil([&] { return !changes.empty() && changes.back() == w; })) << "no foreground change told";
    m_desktop->windows->setForegroundHandler({});
    EXPECT_FALSE(m_desktop->windows->isMinimized(w));
    EXPECT_EQ(m_desktop->windows->foreground(), w);
    EXPECT_TRUE(m_lines.contains(QStringLiteral("activate %1").arg(w)));
    // ^s is Control+S, so "ok" reaches the restored editor and is then saved.
    EXPECT_TRUE(SendKeySequence(*m_desktop->keys, m_trace, QStringLiteral("ok^s")));
    EXPECT_TRUE(fileBecomes(path, QStringLiteral("ok")));

    // Minimizing all puts the window manager into showing-desktop mode, and the trace names the
    // step.
    ASSERT_TRUE(m_desktop->windows->minimizeAllWindows());
    EXPECT_TRUE(runUntil([&] { return m_test.showingDesktop(); }));
    EXPECT_TRUE(m_lines.contains(QStringLiteral("minimize-all")));

    // Restoring one window brings it forward and ends showing-desktop mode.
    ASSERT_TRUE(m_desktop->windows->showWindow(w, ShowCommand::Restore));
    EXPECT_EQ(m_desktop->windows->foreground(), w);
    EXPECT_FALSE(m_test.showingDesktop());
    // Hide and Show are confirmed by polling visibility.
    ASSERT_TRUE(m_desktop->windows->showWindow(w, ShowCommand::Hide));
    EXPECT_TRUE(runUntil([&] { return !m_desktop->windows->isVisible(w); }));
    ASSERT_TRUE(m_desktop->windows->showWindow(w, ShowCommand::Show));
    EXPECT_TRUE(runUntil([&] { return m_desktop->windows->isVisible(w); }));
}

TEST_F(X11DesktopTest, KeepsTheTitleMarkWhileTheEditorRenamesItself)
{
    const QString path = makeFile(QStringLiteral("letter.txt"));
    const WindowId w = openEditor(QStringLiteral("mousepad"), path);
    ASSERT_NE(w, 0u);
    const QString mark = QStringLiteral("Sayo Dictation - ");
    const QString original = m_desktop->windows->title(w);
    // The title must start without '*', so the modified mark the editor adds later can be seen.
    ASSERT_FALSE(original.contains(QLatin1Char('*')));

    ASSERT_TRUE(m_desktop->windows->setTitle(w, mark + original));
    EXPECT_EQ(m_desktop->windows->title(w), mark + original);
    // The trace records the window and the new title, quoted.
    EXPECT_TRUE(m_lines.contains(QStringLiteral("title %1 %2").arg(w).arg(Trace::quote(mark + original))));

    // Typing marks the document modified: mousepad puts "*" into its title, and the mark stays in front.
    ASSERT_TRUE(SendKeySequence(*m_desktop->keys, m_trace, QStringLiteral("x")));
    ASSERT_TRUE(runUntil([&] { return m_desktop->windows->title(w).contains(QLatin1Char('*')); }));
    const QString modified = m_desktop->windows->title(w);
    EXPECT_TRUE(modified.startsWith(mark)) << modified.toStdString();
    // The mark appears once: re-applying it after the editor's rename did not stack it.
    EXPECT_EQ(modified.count(mark), 1);

    // Putting the application's title back ends the mark: saving renames it without one.
    const QString unmarked = QString(modified).remove(mark);
    ASSERT_TRUE(m_desktop->windows->setTitle(w, unmarked));
    ASSERT_TRUE(SendKeySequence(*m_desktop->keys, m_trace, QStringLiteral("^s")));
    ASSERT_TRUE(runUntil([&] { return !m_desktop->windows->title(w).contains(QLatin1Char('*')); }));
    EXPECT_FALSE(m_desktop->windows->title(w).contains(mark));
    EXPECT_TRUE(fileBecomes(path, QStringLiteral("x")));
}

TEST_F(X11DesktopTest, TypesKeySequencesIntoRealEditors)
{
    for (const QString& editor : {QStringLiteral("mousepad"), QStringLiteral("featherpad")}) {
        SCOPED_TRACE(editor.toStdString());
        const QString path = makeFile(editor + QStringLiteral("-keys.txt"));
        const WindowId w = openEditor(editor, path);
        ASSERT_NE(w, 0u);
        // Shifted characters, punctuation on OEM keys, editing keys and a held modifier group.
        ASSERT_TRUE(
            SendKeySequence(*m_desktop->keys, m_trace, QStringLiteral("Hi, you! a=b; [c] 'd' \"e\"? x{BACKSPACE}")));
        // The first sequence leaves `Hi, you! a=b; [c] 'd' "e"? ` after its backspace. This one
        // goes home, selects two characters with Shift held, cuts Hi, goes to the end, types a
        // literal ~ and pastes Hi there, which gives the expected text below.
        ASSERT_TRUE(SendKeySequence(*m_desktop->keys, m_trace, QStringLiteral("{HOME}+{RIGHT 2}^(x){END}{~}^v")));
        ASSERT_TRUE(SendKeySequence(*m_desktop->keys, m_trace, QStringLiteral("^s")));
        EXPECT_TRUE(fileBecomes(path, QStringLiteral(", you! a=b; [c] 'd' \"e\"? ~Hi")));
        // After each editor, no key Sayo pressed is still held, neither in the desktop's own
        // records nor on the server.
        EXPECT_TRUE(m_desktop->heldKeycodes().empty());
        EXPECT_FALSE(m_test.keyDown(XK_Shift_L) || m_test.keyDown(XK_Control_L));
    }
}

TEST_F(X11DesktopTest, HotKeysFireInEveryLockStateAndATakenKeyFails)
{
    std::vector<int> fired;
    m_desktop->hotKeys->setHotKeyHandler([&](int id) { fired.push_back(id); });
    ASSERT_TRUE(m_desktop->hotKeys->registerHotKey(1, vk::ModControl, '1'));
    ASSERT_TRUE(m_desktop->hotKeys->registerHotKey(2, vk::ModAlt, vk::F12));

    const struct {
        const char* keys;
        int id;
    } presses[] = {{"ctrl+1", 1}, {"alt+F12", 2}, {"Num_Lock ctrl+1 Num_Lock", 1}, {"Caps_Lock alt+F12 Caps_Lock", 2}};
    for (const auto& press : presses) {
        SCOPED_TRACE(press.keys);
        fired.clear();
        // xdotool takes each space-separated part as one key or combination.
        ASSERT_TRUE(runTool(QStringLiteral("xdotool"), QStringList{"key"} + QString(press.keys).split(' ')));
        EXPECT_TRUE(runUntil([&] { return !fired.empty(); }));
        EXPECT_EQ(fired, std::vector<int>{press.id});
    }

    // While the keyboard lock blocks, hot keys still reach Sayo.
    const int handle = m_desktop->keyLock->hookKeyboard();
    // Turning passthru off blocks keys for the user and grabs the keyboard.
    ASSERT_TRUE(m_desktop->keyLock->setKeyboardPassthru(handle, false));
    ASSERT_TRUE(m_desktop->keyboardGrabbed());
    fired.clear();
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {"key", "ctrl+1"}));
    EXPECT_TRUE(runUntil([&] { return !fired.empty(); }));
    EXPECT_EQ(fired, std::vector<int>{1});
    ASSERT_TRUE(m_desktop->keyLock->unhookKeyboard(handle));

    // Another program (another client) cannot take a key Sayo holds, until Sayo lets go of it.
    Trace otherTrace;
    QStringList otherLines;
    otherTrace.setSink([&](const QString& line) { otherLines << line; });
    QString error;
    auto other = X11Desktop::connect(otherTrace, &error);
    ASSERT_TRUE(other);
    // The second connection's attempt fails, and it is traced as a failed registration.
    EXPECT_FALSE(other->hotKeys->registerHotKey(7, vk::ModControl, '1'));
    EXPECT_EQ(otherLines, QStringList{QStringLiteral("hotkey register 7 2 49 -> failed")});
    EXPECT_TRUE(m_desktop->hotKeys->unregisterHotKey(1));
    // Unregistering the same id a second time is refused.
    EXPECT_FALSE(m_desktop->hotKeys->unregisterHotKey(1));
    EXPECT_TRUE(other->hotKeys->registerHotKey(7, vk::ModControl, '1'));
    // Once the other client holds Control+1, Sayo cannot take it back. Control+Shift+1 is a
    // different combination and succeeds.
    EXPECT_FALSE(m_desktop->hotKeys->registerHotKey(1, vk::ModControl, '1'));
    EXPECT_TRUE(m_desktop->hotKeys->registerHotKey(3, vk::ModControl | vk::ModShift, '1'));
}

TEST_F(X11DesktopTest, HotKeysAreGrabbedAgainWhenTheKeyboardChanges)
{
    std::vector<int> fired;
    m_desktop->hotKeys->setHotKeyHandler([&](int id) { fired.push_back(id); });
    ASSERT_TRUE(m_desktop->hotKeys->registerHotKey(4, 0, vk::F12));
    ASSERT_TRUE(m_desktop->hotKeys->registerHotKey(5, vk::ModControl, 'Y'));
    struct RestoreKeyboard {
        // Restores the default keycodes and US layout at scope exit, even when an assertion ends
        // the test early.
        ~RestoreKeyboard() { runTool(QStringLiteral("setxkbmap"), {"-keycodes", "evdev", "-layout", "us"}); }
    } restore;

    // The user switches to a German layout: Y and Z trade places (keycodes 29 and 52), every keycode stays.
    // Then another keyboard: its key set (PC-98) puts F12 on keycode 91 instead of 96.
    const struct {
        QStringList keyboard;
        int vk;
        int keycode;
        const char* press;
        int id;
    } changes[] = {
        {{"-layout", "de"}, 'Y', 52, "ctrl+y", 5}, {{"-keycodes", "xfree98", "-layout", "de"}, vk::F12, 91, "F12", 4}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.press);
        ASSERT_TRUE(runTool(QStringLiteral("setxkbmap"), change.keyboard));
        // Polling scanCode shows when the desktop has read the new map, so the key is pressed only
        // after that.
        EXPECT_TRUE(runUntil([&] { return m_desktop->keys->scanCode(change.vk) == change.keycode; }))
            << "the new map is read";
        fired.clear();
        ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {"key", change.press}));
        EXPECT_TRUE(runUntil([&] { return !fired.empty(); }));
        EXPECT_EQ(fired, std::vector<int>{change.id});
    }
}

TEST_F(X11DesktopTest, KeyboardLockBlocksTheUserButNotSayo)
{
    const QString path = makeFile(QStringLiteral("locked.txt"));
    const WindowId w = openEditor(QStringLiteral("mousepad"), path);
    ASSERT_NE(w, 0u);
    const int handle = m_desktop->keyLock->hookKeyboard();
    ASSERT_NE(handle, 0);
    EXPECT_FALSE(m_desktop->keyboardGrabbed()); // a new lock passes keys

    ASSERT_TRUE(m_desktop->keyLock->setKeyboardPassthru(handle, false));
    // The user's keys, sent by xdotool, are blocked, while Sayo's own "sayo " gets through. The
    // file later reading "sayo pass" shows that "user" never arrived.
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {"type", "--delay", "1", "user"}));
    ASSERT_TRUE(SendKeySequence(*m_desktop->keys, m_trace, QStringLiteral("sayo ")));
    EXPECT_TRUE(m_desktop->keyboardGrabbed()); // taken again after Sayo's own keys

    // Turning passthru on releases the grab, and the user's "pass" arrives.
    ASSERT_TRUE(m_desktop->keyLock->setKeyboardPassthru(handle, true));
    EXPECT_FALSE(m_desktop->keyboardGrabbed());
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {"type", "--delay", "1", "pass"}));
    ASSERT_TRUE(SendKeySequence(*m_desktop->keys, m_trace, QStringLiteral("^s")));
    EXPECT_TRUE(fileBecomes(path, QStringLiteral("sayo pass")));

    // A keyboard held by someone else (an open menu) is taken as soon as it is free.
    ASSERT_EQ(XGrabKeyboard(m_test.d, DefaultRootWindow(m_test.d), False, GrabModeAsync, GrabModeAsync, CurrentTime),
        GrabSuccess);
    XSync(m_test.d, False);
    // The request succeeds even though the grab has to wait until the other client lets go.
    ASSERT_TRUE(m_desktop->keyLock->setKeyboardPassthru(handle, false));
    EXPECT_FALSE(m_desktop->keyboardGrabbed());
    XUngrabKeyboard(m_test.d, CurrentTime);
    XSync(m_test.d, False);
    EXPECT_TRUE(runUntil([&] { return m_desktop->keyboardGrabbed(); }));

    // An unknown handle is refused. Unhooking releases the grab, and a second unhook is refused.
    EXPECT_FALSE(m_desktop->keyLock->setKeyboardPassthru(handle + 1, true));
    EXPECT_TRUE(m_desktop->keyLock->unhookKeyboard(handle));
    EXPECT_FALSE(m_desktop->keyboardGrabbed());
    EXPECT_FALSE(m_desktop->keyLock->unhookKeyboard(handle));
}

TEST_F(X11DesktopTest, LeavesNoKeyHeldWhenTheTargetVanishesOrHangs)
{
    const QString path = makeFile(QStringLiteral("vanish.txt"));
    const qint64 pid = start(QStringLiteral("mousepad"), {path});
    const WindowId w = waitForWindow(pid, QStringLiteral("vanish.txt"));
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(m_desktop->windows->setForeground(w));

    // A target that stops answering: the wait for it ends by itself.
    ::kill(static_cast<pid_t>(pid), SIGSTOP);
    // Typing at the stopped process still returns true.
    EXPECT_TRUE(SendKeySequence(*m_desktop->keys, m_trace, QStringLiteral("a")));

    // The target goes away half-way through a held key group.
    ASSERT_TRUE(m_desktop->keys->injectKey({vk::Shift, true}));
    ASSERT_TRUE(m_desktop->keys->injectKey({'B', true}));
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ::kill(static_cast<pid_t>(pid), SIGCONT);
    ASSERT_TRUE(runUntil([&] { return !m_desktop->windows->isWindow(w); }));
    // Releasing keys whose target has gone still succeeds and leaves nothing held, neither in the
    // desktop's records nor on the server.
    EXPECT_TRUE(m_desktop->keys->injectKey({'B', false}));
    EXPECT_TRUE(m_desktop->keys->injectKey({vk::Shift, false}));
    m_desktop->keys->waitForInputProcessed();
    EXPECT_TRUE(m_desktop->heldKeycodes().empty());
    EXPECT_FALSE(m_test.keyDown(XK_Shift_L) || m_test.keyDown(XK_b));

    // A key Sayo still holds when it shuts down is released.
    ASSERT_TRUE(m_desktop->keys->injectKey({vk::Control, true}));
    EXPECT_TRUE(m_test.keyDown(XK_Control_L));
    // Destroying the desktop releases the Control it still held.
    m_desktop.reset();
    EXPECT_FALSE(m_test.keyDown(XK_Control_L));
}

TEST_F(X11DesktopTest, KeyFactsComeFromTheServersKeyboardMap)
{
    // keyScan gives the virtual key for a character, adds ScanShift when Shift is needed, and
    // gives 0 for a character that no key makes.
    EXPECT_EQ(m_desktop->keys->keyScan(QChar('a')), 'A');
    EXPECT_EQ(m_desktop->keys->keyScan(QChar('?')), vk::Oem2 | vk::ScanShift);
    EXPECT_EQ(m_desktop->keys->keyScan(QChar(0x4e2d)), 0);
    // keyChar maps back from a key to its character; a key with no character gives 0.
    EXPECT_EQ(m_desktop->keys->keyChar(vk::OemPlus), QChar('='));
    EXPECT_EQ(m_desktop->keys->keyChar(vk::Left), QChar(0));
    // scanCode is the server's keycode for the key.
    EXPECT_EQ(m_desktop->keys->scanCode('A'), XKeysymToKeycode(m_test.d, XK_a));
    EXPECT_FALSE(m_desktop->keys->injectKey({255, true})); // no such key: refused, nothing held
    EXPECT_TRUE(m_desktop->heldKeycodes().empty());

    // xdotool toggles Caps Lock twice, and each time the desktop must follow the server's lock
    // state.
    const bool capsBefore = m_desktop->keys->isKeyToggled(vk::Capital);
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {"key", "Caps_Lock"}));
    EXPECT_TRUE(runUntil([&] { return m_desktop->keys->isKeyToggled(vk::Capital) != capsBefore; }));
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {"key", "Caps_Lock"}));
    EXPECT_TRUE(runUntil([&] { return m_desktop->keys->isKeyToggled(vk::Capital) == capsBefore; }));
}

TEST_F(X11DesktopTest, ScreenFacts)
{
    const Rect screen = m_desktop->windows->screenRect();
    EXPECT_EQ(screen.left, 0);
    EXPECT_GT(screen.width(), 0);
    const Rect work = m_desktop->windows->workArea();
    EXPECT_GE(work.left, screen.left);
    EXPECT_LE(work.right, screen.right);
    EXPECT_GT(work.height(), 0);
    ASSERT_TRUE(runTool(QStringLiteral("xdotool"), {"mousemove", "101", "57"}));
    EXPECT_EQ(m_desktop->windows->cursorPosition(), (Point{101, 57}));
    EXPECT_GT(m_desktop->windows->doubleClickTime(), 0);
    EXPECT_TRUE(m_desktop->windows->lockWindowUpdate(0));
    EXPECT_FALSE(m_desktop->windows->lockWindowUpdate(0x7ffffff0));
}

TEST_F(X11DesktopTest, MessageBoxesAnswerWithTheButtonPickedAndTrayIconsComeAndGo)
{
    const struct {
        MsgButtons buttons;
        bool close; // the box is closed, else its default (first) button is clicked
        MsgButton expected;
        const char* line;
    } cases[] = {{MsgButtons::YesNo, false, MsgButton::Yes, "msgbox question \"Sayo\" \"Go?\" -> Yes"},
        {MsgButtons::YesNo, true, MsgButton::No, "msgbox question \"Sayo\" \"Go?\" -> No"},
        {MsgButtons::RetryCancel, true, MsgButton::Cancel, "msgbox question \"Sayo\" \"Go?\" -> Cancel"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        m_lines.clear();
        // Queued, so it runs inside messageBox's own modal loop. It waits for the box, then either
        // closes it or clicks its default button.
        QTimer::singleShot(0, [&] {
            runUntil([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                if (c.close)
                    box->close(); // the window's close button picks the escape button
                else if (QAbstractButton* button = box->defaultButton())
                    button->click();
            }
        });
        EXPECT_EQ(m_desktop->notifier->messageBox(
                      MsgIcon::Question, QStringLiteral("Sayo"), QStringLiteral("Go?"), c.buttons),
            c.expected);
        // Each answer is traced as one line with the icon, title, text and the button picked.
        EXPECT_EQ(m_lines, QStringList{QString::fromUtf8(c.line)});
    }

    m_lines.clear();
    // Removing is refused before any icon was added and again after the removal; only the add and
    // the first remove are traced.
    EXPECT_FALSE(m_desktop->notifier->removeTrayIcon());
    EXPECT_TRUE(m_desktop->notifier->addTrayIcon(QStringLiteral("Sayo - Sleeping")));
    EXPECT_TRUE(m_desktop->notifier->removeTrayIcon());
    EXPECT_FALSE(m_desktop->notifier->removeTrayIcon());
    EXPECT_EQ(m_lines, (QStringList{QStringLiteral("tray add \"Sayo - Sleeping\""), QStringLiteral("tray remove")}));
}

TEST(X11DesktopConnect, ReportsAMissingDisplay)
{
    testsupport::qtTestApp();
    const QByteArray saved = qgetenv("DISPLAY");
    // DISPLAY points at :97.3, where the connection must fail and the error must name that
    // display; DISPLAY is restored at once afterwards.
    qputenv("DISPLAY", ":97.3");
    Trace trace;
    QString error;
    auto desktop = X11Desktop::connect(trace, &error);
    qputenv("DISPLAY", saved);
    EXPECT_FALSE(desktop);
    EXPECT_TRUE(error.contains(QStringLiteral(":97.3"))) << error.toStdString();
}

TEST(X11DesktopConnect, ExitsCleanlyWhenTheDisplayCloses)
{
    testsupport::qtTestApp();
    QProcess server;
    // A private Xvfb that prints its display number on standard output (-displayfd 1), so this
    // test can close its server without touching the shared desktop.
    server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x200x24"});
    ASSERT_TRUE(server.waitForStarted(10000));
    QByteArray number;
    // Reads output up to the first line end, which holds the display number.
    ASSERT_TRUE(runUntil([&] {
        number += server.readAllStandardOutput();
        return number.contains('\n');
    }));

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The same test binary, started with the helper variable and the new display, becomes the
    // helper client during static initialization.
    env.insert("SAYO_X11_DESKTOP_HELPER", "lost");
    env.insert("DISPLAY", ":" + QString::fromLatin1(number.trimmed()));
    client.setProcessEnvironment(env);
    client.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(client.waitForStarted(10000));
    EXPECT_TRUE(runUntil([&] { return client.canReadLine() || client.state() == QProcess::NotRunning; }));
    EXPECT_EQ(client.readLine().trimmed(), QByteArray("connected"));

    // Closing the display must end the helper normally with exit code 1, after its before-exit
    // hook has written its line.
    server.terminate();
    EXPECT_TRUE(client.waitForFinished(10000));
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 1);
    EXPECT_TRUE(client.readAllStandardError().contains("restored off the display\nsayo: the X display was closed"));
    // Cleanup in case the helper has not finished.
    if (client.state() != QProcess::NotRunning)
        client.kill();
    server.kill();
    server.waitForFinished(5000);
}

} // namespace
