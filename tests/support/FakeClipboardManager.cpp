#include "FakeClipboardManager.h"

#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11Connection.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <optional>

#include <unistd.h>

#include <X11/Xlib.h>

namespace sayo::testsupport {
namespace {

/// Answers one SAVE_TARGETS request: the whole clipboard comes over to the manager's own X11Clipboard.
QByteArray takeOver(X11Clipboard& clipboard, bool* taken)
{
    const ClipboardContent content = clipboard.saveClipboard();
    QByteArrayList names;
    for (const ClipboardFormat& f : content.formats)
        names.append(f.target);
    *taken = !content.isEmpty() && clipboard.restoreClipboard(content);
    // Formats UTF8_STRING and TARGETS give "saved UTF8_STRING TARGETS".
    return "saved " + names.join(' ');
}

} // namespace

void serveUntilInputCloses()
{
    QEventLoop loop;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char buffer[64];
        // read returns 0 at end of file and less than 0 on error; either one ends the loop. Bytes
        // that are read are discarded.
        if (::read(0, buffer, sizeof buffer) <= 0)
            loop.quit();
    });
    // 10 * 60 * 1000 ms is ten minutes.
    QTimer::singleShot(10 * 60 * 1000, &loop, &QEventLoop::quit); // never outlives a forgotten test
    loop.exec();
}

bool runFakeClipboardManager(const std::function<void(const QByteArray&)>& say)
{
    QString error;
    auto x = X11Connection::open({}, &error);
    if (!x) {
        say("no display: " + error.toUtf8());
        return false;
    }
    X11Clipboard clipboard(*x);
    Display* display = x->display();
    const Window window = XCreateSimpleWindow(display, x->root(), 0, 0, 1, 1, 0, 0, 0);
    const Atom manager = x->atom("CLIPBOARD_MANAGER");
    XSetSelectionOwner(display, manager, window, CurrentTime);
    // Setting the owner can silently fail when another client holds it, so ownership is read back.
    if (XGetSelectionOwner(display, manager) != window) {
        say("CLIPBOARD_MANAGER is owned by another client");
        return false;
    }
    std::optional<XSelectionRequestEvent> request;
    // Only one pending request is held; a later one replaces it before the timer answers.
    x->addListener([&](const XEvent& e) {
        if (e.type == SelectionRequest && e.xselectionrequest.owner == window)
            request = e.xselectionrequest;
    });
    say("ready");
    // Answered from a timer, outside the listener: reading the owner's formats needs the event stream again.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!request)
            return;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request->requestor;
        reply.xselection.selection = manager;
        reply.xselection.target = request->target;
        reply.xselection.time = request->time;
        // None tells the requestor that the request was refused; it is replaced only when the
        // hand-over succeeded.
        reply.xselection.property = None;
        if (request->target == x->atom("SAVE_TARGETS")) {
            bool taken = false;
            say(takeOver(clipboard, &taken));
            if (taken)
                reply.xselection.property = request->property;
        }
        // Cleared before replying, so that a request arriving during the send is kept for the next
        // tick.
        request.reset();
        XSendEvent(display, reply.xselection.requestor, False, NoEventMask, &reply);
        // Flushed at once, since nothing else here flushes the connection before the requestor's
        // wait.
        XFlush(display);
    });
    poll.start(20);
    serveUntilInputCloses();
    return true;
}

} // namespace sayo::testsupport
