#include "X11Clipboard.h"

#include "X11Connection.h"
#include "X11SelectionReader.h"
#include "X11SelectionServer.h"

#include <algorithm>

#include <xcb/xcb.h>

// X11 headers come last: their macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace sayo {

namespace {

constexpr qsizetype MaxSavedBytes = 64L * 1024 * 1024;
constexpr int HandOverTimeoutMs = 5000;
// The X.Org server's client id mask with its default of 256 clients, for a server whose setup cannot be read.
constexpr unsigned long DefaultResourceMask = 0x1fffff;

QByteArray toLatin1Lossy(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4())
        out.append(c <= 0xff ? static_cast<char>(c) : '?');
    return out;
}

/// Sayo's own text in the formats editors ask for, marked for clipboard managers as a secret.
ClipboardContent textContent(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return {{
        {"UTF8_STRING", "UTF8_STRING", 8, utf8},
        {"text/plain;charset=utf-8", "text/plain;charset=utf-8", 8, utf8},
        {"STRING", "STRING", 8, toLatin1Lossy(text)},
        {"TEXT", "UTF8_STRING", 8, utf8},
        {"x-kde-passwordManagerHint", "x-kde-passwordManagerHint", 8, "secret"},
    }};
}

/// The part of every X id that tells which client made it. The server gives every client the same mask in the
/// connection setup; Xlib keeps it private, so a short xcb connection reads it.
unsigned long resourceMask(const QByteArray& displayName)
{
    xcb_connection_t* c = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr);
    unsigned long mask = DefaultResourceMask;
    if (!xcb_connection_has_error(c)) {
        if (const xcb_setup_t* setup = xcb_get_setup(c))
            mask = setup->resource_id_mask;
    }
    xcb_disconnect(c);
    return mask;
}

} // namespace

class X11Clipboard::Impl {
public:
    explicit Impl(X11Connection& connection);
    ~Impl();

    bool valid() const { return m_window != None; }
    bool take(ClipboardContent content);
    bool clear();
    QString text();
    ClipboardContent save(QByteArrayList& dropped);
    bool waitUntilFetched(WindowId target, int timeoutMs);
    enum class HandOver { NothingOurs, NoManager, Taken, NotTaken };
    HandOver handOver();

private:
    void onEvent(const XEvent& e);
    bool owned();
    bool fetchedBy(WindowId target, qint64 targetPid) const;

    X11Connection& m_x;
    Display* m_display;
    Window m_window = None;
    Atom m_clipboard, m_manager, m_saveTargets, m_saveProperty;
    unsigned long m_resourceMask;
    int m_listener = 0;
    std::unique_ptr<X11SelectionServer> m_server;
    std::unique_ptr<X11SelectionReader> m_reader;

    // The clipboard manager's answer to SAVE_TARGETS.
    bool m_handOverAnswered = false;
    bool m_handOverTaken = false;
};

X11Clipboard::Impl::Impl(X11Connection& connection)
    : m_x(connection)
    , m_display(connection.display())
    , m_clipboard(connection.atom("CLIPBOARD"))
    , m_manager(connection.atom("CLIPBOARD_MANAGER"))
    , m_saveTargets(connection.atom("SAVE_TARGETS"))
    , m_saveProperty(connection.atom("_SAYO_SAVE_TARGETS"))
    , m_resourceMask(resourceMask(connection.displayName()))
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    X11Connection::ErrorTrap trap(m_x);
    m_window = XCreateWindow(m_display, m_x.root(), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
        CWOverrideRedirect, &attributes);
    if (trap.finish() != 0) {
        m_window = None;
        return;
    }
    m_server = std::make_unique<X11SelectionServer>(m_x, m_window, m_clipboard);
    m_reader = std::make_unique<X11SelectionReader>(m_x, m_window, m_clipboard);
    m_listener = m_x.addListener([this](const XEvent& e) { onEvent(e); });
}

X11Clipboard::Impl::~Impl()
{
    if (m_window == None)
        return;
    m_x.removeListener(m_listener);
    m_reader.reset();
    m_server.reset();
    X11Connection::ErrorTrap trap(m_x);
    XDestroyWindow(m_display, m_window); // the server drops our ownership with it
    trap.finish();
}

void X11Clipboard::Impl::onEvent(const XEvent& e)
{
    if (e.type == SelectionClear && e.xselectionclear.window == m_window
        && e.xselectionclear.selection == m_clipboard) {
        // A clear can be stale: we may have taken the selection again since it was sent.
        if (XGetSelectionOwner(m_display, m_clipboard) != m_window)
            m_server->stop();
    } else if (e.type == SelectionNotify && e.xselection.requestor == m_window && e.xselection.selection == m_manager
        && e.xselection.target == m_saveTargets) {
        m_handOverAnswered = true;
        m_handOverTaken = e.xselection.property != None;
    }
}

bool X11Clipboard::Impl::owned()
{
    if (XGetSelectionOwner(m_display, m_clipboard) == m_window)
        return m_server->serving();
    m_server->stop(); // a SelectionClear may still be on its way
    return false;
}

bool X11Clipboard::Impl::take(ClipboardContent content)
{
    // A fresh server time: an editor's copy made a moment ago must not make the take fail. Getting it runs pending
    // events, among them the SelectionClear of an earlier clear(): serve the new content only after it.
    const unsigned long time = m_x.serverTime();
    XSetSelectionOwner(m_display, m_clipboard, m_window, time);
    if (XGetSelectionOwner(m_display, m_clipboard) != m_window) {
        m_server->stop();
        return false;
    }
    m_server->serve(std::move(content), time);
    return true;
}

bool X11Clipboard::Impl::clear()
{
    m_server->stop();
    // Only the owner can leave the selection without one: take it, then give it to nobody at the same time.
    const unsigned long time = m_x.serverTime();
    XSetSelectionOwner(m_display, m_clipboard, m_window, time);
    XSetSelectionOwner(m_display, m_clipboard, None, time);
    return XGetSelectionOwner(m_display, m_clipboard) == None;
}

QString X11Clipboard::Impl::text()
{
    const Window owner = XGetSelectionOwner(m_display, m_clipboard);
    if (owner == m_window)
        return m_server->serving() ? m_server->content().text() : QString();
    m_server->stop();
    if (owner == None)
        return {};
    QString result;
    X11SelectionReader::Read read = m_reader->read(m_x.atom("UTF8_STRING"), MaxSavedBytes);
    if (read.status == X11SelectionReader::Outcome::Ok) {
        result = QString::fromUtf8(read.format.data);
    } else if (read.status == X11SelectionReader::Outcome::Refused) {
        read = m_reader->read(XA_STRING, MaxSavedBytes);
        if (read.status == X11SelectionReader::Outcome::Ok)
            result = QString::fromLatin1(read.format.data);
    }
    // GTK hands out CR LF line ends; the editor itself holds LF.
    return result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

ClipboardContent X11Clipboard::Impl::save(QByteArrayList& dropped)
{
    const Window owner = XGetSelectionOwner(m_display, m_clipboard);
    if (owner == m_window)
        return m_server->serving() ? m_server->content() : ClipboardContent{};
    m_server->stop();
    if (owner == None)
        return {};
    return m_reader->readAll(MaxSavedBytes, dropped);
}

bool X11Clipboard::Impl::fetchedBy(WindowId target, qint64 targetPid) const
{
    const unsigned long client = static_cast<unsigned long>(target) & ~m_resourceMask;
    return std::any_of(m_server->fetches().begin(), m_server->fetches().end(), [&](const auto& f) {
        return target == 0 || (f.requestor & ~m_resourceMask) == client || (targetPid != 0 && f.pid == targetPid);
    });
}

bool X11Clipboard::Impl::waitUntilFetched(WindowId target, int timeoutMs)
{
    const auto pids
        = target == 0 ? std::vector<X11Connection::XId>{} : m_x.longs(target, m_x.atom("_NET_WM_PID"), XA_CARDINAL);
    const qint64 pid = pids.size() == 1 ? static_cast<qint64>(pids[0]) : 0;
    // Once another program holds the clipboard, no new request for our content will come.
    m_x.waitUntil([&] { return fetchedBy(target, pid) || (!m_server->serving() && !m_server->transferPending()); },
        std::max(timeoutMs, 0));
    return fetchedBy(target, pid);
}

X11Clipboard::Impl::HandOver X11Clipboard::Impl::handOver()
{
    if (!owned() || m_server->content().isEmpty())
        return HandOver::NothingOurs;
    if (XGetSelectionOwner(m_display, m_manager) == None)
        return HandOver::NoManager;
    // The targets to save; the manager reads each of them from us before it answers.
    std::vector<long> targets;
    for (const ClipboardFormat& f : m_server->content().formats)
        targets.push_back(static_cast<long>(m_x.atom(f.target.constData())));
    X11Connection::ErrorTrap trap(m_x);
    XChangeProperty(m_display, m_window, m_saveProperty, XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(targets.data()), static_cast<int>(targets.size()));
    if (trap.finish() != 0)
        return HandOver::NotTaken;
    m_handOverAnswered = false;
    m_handOverTaken = false;
    XConvertSelection(m_display, m_manager, m_saveTargets, m_saveProperty, m_window, m_x.serverTime());
    XFlush(m_display);
    m_x.waitUntil([this] { return m_handOverAnswered; }, HandOverTimeoutMs);
    XDeleteProperty(m_display, m_window, m_saveProperty);
    return m_handOverTaken ? HandOver::Taken : HandOver::NotTaken;
}

// ---- Public face ----

X11Clipboard::X11Clipboard(X11Connection& connection, Trace* trace)
    : m_trace(trace)
{
    m_impl = std::make_unique<Impl>(connection);
    if (!m_impl->valid())
        m_impl.reset();
}

X11Clipboard::~X11Clipboard() = default;

bool X11Clipboard::clipboardHasText()
{
    return !clipboardText().isEmpty();
}

QString X11Clipboard::clipboardText()
{
    return m_impl ? m_impl->text() : QString();
}

bool X11Clipboard::setClipboardText(const QString& text)
{
    if (m_trace)
        (*m_trace)(QStringLiteral("clipboard %1").arg(Trace::quote(text)));
    return m_impl && m_impl->take(textContent(text));
}

bool X11Clipboard::clearClipboard()
{
    if (m_trace)
        (*m_trace)(QStringLiteral("clipboard \"\""));
    return m_impl && m_impl->clear();
}

ClipboardContent X11Clipboard::saveClipboard()
{
    if (!m_impl)
        return {};
    QByteArrayList dropped;
    ClipboardContent content = m_impl->save(dropped);
    if (m_trace && !dropped.isEmpty())
        (*m_trace)(QStringLiteral("clipboard dropped %1").arg(QString::fromLatin1(dropped.join(' '))));
    return content;
}

bool X11Clipboard::restoreClipboard(const ClipboardContent& content)
{
    if (m_trace)
        (*m_trace)(QStringLiteral("clipboard %1").arg(Trace::quote(content.text())));
    if (!m_impl)
        return false;
    return content.isEmpty() ? m_impl->clear() : m_impl->take(content);
}

bool X11Clipboard::waitForClipboardFetch(WindowId target, int timeoutMs)
{
    return m_impl && m_impl->waitUntilFetched(target, timeoutMs);
}

bool X11Clipboard::handOverAtExit()
{
    if (!m_impl)
        return false;
    using HandOver = Impl::HandOver;
    const HandOver result = m_impl->handOver();
    if (m_trace && (result == HandOver::Taken || result == HandOver::NotTaken))
        (*m_trace)(QStringLiteral("clipboard hand-over %1").arg(result == HandOver::Taken ? "taken" : "failed"));
    return result == HandOver::Taken || result == HandOver::NothingOurs;
}

} // namespace sayo
