#include "platform/x11/X11Clipboard.h"
#include "support/QtTestApp.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace sayo;

namespace {

// Inside the test desktop the application must talk to the X server, not to
// the offscreen platform a plain qtTestApp() would pick.
const bool useXcb = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}();

// A second instance of this program, started by a test, serves as another
// clipboard client: "own:TEXT" holds TEXT until its input closes, "read"
// prints what the clipboard holds.
constexpr const char* HelperVariable = "SAYO_CLIPBOARD_HELPER";
constexpr const char* HelperMark = "helper:";

bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool onXcb()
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
    /// Waits for a line "helper:WORD..."; returns the rest, nullopt on time-out.
    std::optional<QString> line(int timeoutMs = 10000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            const qsizetype at = m_output.indexOf(HelperMark);
            const qsizetype end = at < 0 ? -1 : m_output.indexOf("\n", at);
            if (end >= 0) {
                const QString rest
                    = QString::fromUtf8(m_output.mid(at + qstrlen(HelperMark), end - at - qstrlen(HelperMark)));
                m_output.remove(0, end + 1);
                return rest;
            }
            if (m_process.state() == QProcess::NotRunning && !m_process.bytesAvailable())
                return std::nullopt;
            m_process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
            m_output += m_process.readAllStandardOutput();
        }
        return std::nullopt;
    }
    bool finish()
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(10000) && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

class X11ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !onXcb())
            GTEST_SKIP() << "needs an X display and Qt's xcb platform";
        m_clipboard = std::make_unique<X11Clipboard>();
    }

    std::unique_ptr<X11Clipboard> m_clipboard;
};

TEST_F(X11ClipboardTest, SetReadAndClear)
{
    const QString text = "caf\u00e9 \u20ac \U0001F600\nsecond line";
    ASSERT_TRUE(m_clipboard->setText(text));
    EXPECT_TRUE(m_clipboard->hasText());
    EXPECT_EQ(m_clipboard->text(), text);

    EXPECT_TRUE(m_clipboard->clear());
    EXPECT_FALSE(m_clipboard->hasText());
    EXPECT_EQ(m_clipboard->text(), "");

    ASSERT_TRUE(m_clipboard->setText(""));
    EXPECT_FALSE(m_clipboard->hasText());
}

TEST_F(X11ClipboardTest, FetchIsSeenOnlyWhenAnotherProgramReadsTheText)
{
    ASSERT_TRUE(m_clipboard->setText("nobody reads this"));
    EXPECT_FALSE(m_clipboard->waitForFetch(100));

    ASSERT_TRUE(m_clipboard->setText("read me"));
    Helper reader("read");
    EXPECT_TRUE(m_clipboard->waitForFetch(10000));
    EXPECT_EQ(reader.line(), "read me");
    EXPECT_TRUE(reader.finish());

    // The fetch belongs to the text it served: a new text waits for a new one.
    ASSERT_TRUE(m_clipboard->setText("unread"));
    EXPECT_FALSE(m_clipboard->waitForFetch(100));
}

TEST_F(X11ClipboardTest, AnotherOwnersTextAndItsExit)
{
    ASSERT_TRUE(m_clipboard->setText("ours first"));
    {
        Helper owner("own:theirs \u00e9");
        ASSERT_EQ(owner.line(), "owned");
        EXPECT_TRUE(m_clipboard->hasText());
        EXPECT_EQ(m_clipboard->text(), "theirs \u00e9");
        EXPECT_FALSE(m_clipboard->waitForFetch(100)); // no longer ours to serve
        EXPECT_TRUE(owner.finish());
    }
    // Without a clipboard manager the text leaves with its owner.
    EXPECT_TRUE(waitFor([&] { return !m_clipboard->hasText(); }));
    EXPECT_EQ(m_clipboard->text(), "");
    ASSERT_TRUE(m_clipboard->setText("ours again"));
    EXPECT_EQ(m_clipboard->text(), "ours again");
}

/// mousepad with a home of its own, so no session of an earlier run comes back.
class Mousepad {
public:
    Mousepad()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            env.insert(name, m_home.path());
        m_process.setProcessEnvironment(env);
        m_process.start("mousepad", {"--disable-server"});
    }
    ~Mousepad()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QTemporaryDir m_home;
    QProcess m_process;
};

class MousepadPasteTest : public X11ClipboardTest {
protected:
    void SetUp() override
    {
        X11ClipboardTest::SetUp();
        if (IsSkipped())
            return;
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    /// The process id of the window that has the keyboard focus, or of its frame's client.
    qint64 focusedPid()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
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

    void press(std::initializer_list<unsigned long> keysyms)
    {
        for (unsigned long k : keysyms)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, k), True, CurrentTime);
        for (auto k = std::rbegin(keysyms); k != std::rend(keysyms); ++k)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, *k), False, CurrentTime);
        XSync(m_display, False);
    }

    Display* m_display = nullptr;
};

QString pasteText(int i)
{
    switch (i % 4) {
    case 0: return QString("[%1 plain]").arg(i);
    case 1: return QString("[%1 caf\u00e9 \u20ac]").arg(i);
    case 2: return QString("[%1 two\nlines]").arg(i);
    default: return QString("[%1 %2]").arg(i).arg(QString(i, QChar('x')));
    }
}

TEST_F(MousepadPasteTest, HundredPastesWithTheUsersTextRestoredAfterEach)
{
    Mousepad mousepad;
    ASSERT_TRUE(waitFor([&] { return mousepad.pid() != 0 && focusedPid() == mousepad.pid(); }, 20000))
        << "mousepad did not get the focus";

    const QString user = "the user's own text";
    ASSERT_TRUE(m_clipboard->setText(user));
    QString expected;
    for (int i = 0; i < 100; ++i) {
        const QString saved = m_clipboard->text();
        ASSERT_EQ(saved, user) << "before paste " << i;
        ASSERT_TRUE(m_clipboard->setText(pasteText(i)));
        press({XK_Control_L, XK_v});
        ASSERT_TRUE(m_clipboard->waitForFetch(5000)) << "paste " << i << " was not fetched";
        ASSERT_TRUE(m_clipboard->setText(saved));
        expected += pasteText(i);
    }
    EXPECT_EQ(m_clipboard->text(), user);

    // Read the editor's text back through its own copy.
    press({XK_Control_L, XK_a});
    press({XK_Control_L, XK_c});
    ASSERT_TRUE(waitFor([&] { return m_clipboard->text() != user; }, 10000)) << "mousepad did not copy";
    EXPECT_EQ(m_clipboard->text().toStdString(), expected.toStdString());
}

/// Not a test of its own: the other clipboard client that the tests above start.
TEST(ClipboardHelper, Run)
{
    const QString mode = qEnvironmentVariable(HelperVariable);
    if (mode.isEmpty())
        GTEST_SKIP() << "only runs as the helper of another clipboard test";
    ASSERT_TRUE(onXcb());
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (mode == "read") {
        std::printf("%s%s\n", HelperMark, clipboard->text().toUtf8().constData());
        std::fflush(stdout);
        return;
    }
    ASSERT_TRUE(mode.startsWith("own:"));
    clipboard->setText(mode.mid(4));
    ASSERT_TRUE(clipboard->ownsClipboard());
    std::printf("%sowned\n", HelperMark);
    std::fflush(stdout);
    // Serve requests until the test closes our input.
    QEventLoop loop;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char buffer[64];
        if (::read(0, buffer, sizeof buffer) <= 0)
            loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace
