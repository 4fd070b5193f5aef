// The correction tips balloon on a real desktop with a window manager: the correction window keeps the keyboard
// while the balloon shows and while it is dragged, the balloon stays above, its corners are cut away on screen,
// and dragging its title moves it with the pointer.
#include "core/App.h"
#include "correction/frmTabTips.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimPlatform.h"
#include "support/QtTestApp.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace sayo {
namespace {

/// The display as the window manager sees it.
struct Observer {
    // A connection of its own, used to read the window manager's properties. It is null when no X
    // server answers, which the test asserts before any use.
    Display* d = XOpenDisplay(nullptr);
    ~Observer()
    {
        if (d)
            XCloseDisplay(d);
    }
    // Reads at most 64 values of the named property as the given type. A failed read, or data not
    // in 32-bit format, gives an empty vector. Xlib hands 32-bit items back as an array of long,
    // hence the unsigned long view.
    std::vector<unsigned long> property(unsigned long window, const char* name, Atom type)
    {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> out;
        if (XGetWindowProperty(
                d, window, XInternAtom(d, name, False), 0, 64, False, type, &actual, &format, &count, &after, &data)
                == Success
            && data && format == 32) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            out.assign(values, values + count);
        }
        if (data)
            XFree(data);
        return out;
    }
    // The window that the root's _NET_ACTIVE_WINDOW names, or 0 when the property is unset or
    // empty.
    unsigned long activeWindow()
    {
        const auto v = property(DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return v.empty() ? 0 : v.front();
    }
    // True when the atom named state is among the window's _NET_WM_STATE atoms.
    bool hasState(unsigned long window, const char* state)
    {
        for (unsigned long s : property(window, "_NET_WM_STATE", XA_ATOM)) {
            if (s == XInternAtom(d, state, False))
                return true;
        }
        return false;
    }
};

// True only when xdotool ends normally with exit code 0 within 10 seconds.
bool xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Grabbing window 0 reads the whole screen, so the 1x1 grab shows what is actually on screen at
// that global point, stacking included, not what the widget paints.
QRgb screenPixel(QPoint at)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0);
}

TEST(TabTipsOnX11, LeavesTheKeyboardWithTheCorrectionWindowAndMovesByItsTitle)
{
    testsupport::qtTestApp();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the private test desktop (scripts/test-desktop)";
    Observer x;
    ASSERT_NE(x.d, nullptr);
    QTemporaryDir dir;
    auto sim = makeSimPlatform(std::make_unique<ManualClock>(), false);
    App app(sim->platform, AppPaths{dir.path(), dir.path(), "sayo", {}});

    Form caller(app, "frmCorrAsUSpeak");
    caller.resizeTwips(4500, 3000);
    caller.moveTwips(6000, 3000);
    caller.show();
    caller.activateWindow();
    // The balloon is judged against a caller the window manager already treats as active, so the
    // test first waits for that.
    ASSERT_TRUE(testsupport::runEventsUntil([&] { return x.activeWindow() == caller.winId(); }));

    frmTabTips& tips = app.form<frmTabTips>();
    tips.SetBalloon("the cat sat", "cat the sat", caller, 300, 2);
    ASSERT_TRUE(testsupport::runEventsUntil([&] { return tips.windowHandle() && tips.windowHandle()->isExposed(); }));
    // A predicate that never holds turns this into a 300 ms pause with events running, which gives
    // the window manager time to move the focus to the new balloon if it would.
    testsupport::runEventsUntil([] { return false; }, 300);
    EXPECT_EQ(x.activeWindow(), caller.winId());
    EXPECT_TRUE(x.hasState(tips.winId(), "_NET_WM_STATE_ABOVE"));

    // On screen the corner shows what lies behind; the top edge's middle is the balloon.
    const QPoint origin = tips.mapToGlobal(QPoint(0, 0));
    const QRgb tipColour = tips.palette().color(QPalette::Window).rgb();
    EXPECT_EQ(screenPixel(origin + QPoint(tips.width() / 2, 1)), tipColour);
    // Pixel (1,1) lies in the cut-away corner, so it must show something other than the balloon
    // colour.
    EXPECT_NE(screenPixel(origin + QPoint(1, 1)), tipColour);

    // Dragging the title moves the balloon with the pointer through the window manager.
    const QPoint start = tips.pos();
    // The centre of the title label in global coordinates, where the drag starts.
    const QPoint grip = tips.lblTitle()->mapToGlobal(tips.lblTitle()->rect().center());
    ASSERT_TRUE(xdotool({"mousemove", QString::number(grip.x()), QString::number(grip.y())}));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    // Five moves of (8,5) each, with events processed between them, end (40,25) from the grip; the
    // balloon must move by that same offset.
    for (int step = 1; step <= 5; ++step) {
        testsupport::runEventsUntil([] { return false; }, 50);
        ASSERT_TRUE(xdotool({"mousemove", QString::number(grip.x() + 8 * step), QString::number(grip.y() + 5 * step)}));
    }
    testsupport::runEventsUntil([] { return false; }, 100);
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    EXPECT_TRUE(testsupport::runEventsUntil([&] { return tips.pos() == start + QPoint(40, 25); }))
        << tips.pos().x() << ',' << tips.pos().y() << " from " << start.x() << ',' << start.y();
    // Half a second more gives the window manager time for any late focus change before the active
    // window is checked.
    testsupport::runEventsUntil([] { return false; }, 500);
    // The X input focus is read only for the failure message.
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x.d, &focus, &revert);
    EXPECT_EQ(x.activeWindow(), caller.winId()) << "tips " << tips.winId() << " focus " << focus << " callerActive "
                                                << caller.isActiveWindow() << " tipsActive " << tips.isActiveWindow();
    app.unloadAllForms();
}

} // namespace
} // namespace sayo
