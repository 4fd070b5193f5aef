#include "X11Clipboard.h"

#include "X11Connection.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <vector>

// X11 headers come last: their macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace sayo {

namespace {

constexpr int ReplyTimeoutMs = 1000;           // an owner's answer to one conversion
constexpr int IncrementalReadTimeoutMs = 3000; // a whole incremental read
constexpr long MaxReadBytes = 64L * 1024 * 1024;
constexpr int StalledTransferMs = 5000; // an outgoing transfer without progress for this long is dropped
constexpr int SweepIntervalMs = 1000;
// Toolkits keep single properties at 256 KiB even when BIG-REQUESTS allows
// more: a huge property stalls the server and the requestor in one piece.
constexpr long MaxChunkUnits = 65536;
constexpr long RequestOverheadBytes = 100;

/// Server times are 32-bit milliseconds that wrap; a is before b when the difference is negative.
bool timeBefore(unsigned long a, unsigned long b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) < 0;
}

QByteArray toLatin1Lossy(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4())
        out.append(c <= 0xff ? static_cast<char>(c) : '?');
    return out;
}

} // namespace

class X11Clipboard::Impl {
public:
    explicit Impl(X11Connection& connection);
    ~Impl();

    bool fetched() const { return m_fetched; }
    bool transferPending() const;
    /// Pumps the connection until our latest text was fetched, or cannot be any more.
    void waitUntilFetched(int timeoutMs);
    QString text();
    bool setText(const QString& text);
    bool clear();

private:
    enum class Answer { Refused, Served, Incremental };
    enum class ReadStatus { Ok, Refused, Failed };
    struct Read {
        ReadStatus status = ReadStatus::Failed;
        Atom type = None;
        QByteArray data;
    };
    /// One text going out by INCR: the next chunk is written when the requestor deletes the property.
    struct Transfer {
        Window requestor = None;
        Atom property = None;
        Atom type = None;
        QByteArray data;
        qsizetype offset = 0;
        bool done = false;
        quint64 generation = 0;
        QElapsedTimer idle;
    };

    void onEvent(const XEvent& e);
    void serve(const XSelectionRequestEvent& request);
    Answer answer(Window requestor, Atom target, Atom property);
    Answer writeText(Window requestor, Atom property, Atom type, const QByteArray& data);
    bool changeProperty(Window w, Atom property, Atom type, int format, const void* data, int count);
    void continueTransfer(Window requestor, Atom property);
    void dropTransfer(std::vector<Transfer>::iterator it);
    void dropTransfersOf(Window requestor);
    void sweepTransfers();
    void onSelectionClear();
    bool isTextTarget(Atom target) const;

    Read convert(Atom target);
    Read readProperty();
    Read readIncremental();

    X11Connection& m_x;
    Display* m_display;
    Window m_window = None;
    int m_listener = 0;
    long m_chunkBytes = 0;

    Atom m_clipboard, m_targets, m_timestamp, m_utf8, m_plainUtf8, m_textTarget, m_incr, m_property;

    // Ownership: the text, the time we took it with, and whether a paste fetched it.
    QString m_text;
    bool m_owned = false;
    unsigned long m_ownTime = 0;
    quint64 m_generation = 0;
    bool m_fetched = false;
    std::vector<Transfer> m_transfers;
    QTimer m_sweep;

    // Reading: the owner's answer to our latest conversion and new chunks on our property.
    bool m_replied = false;
    Atom m_replyTarget = None;
    Atom m_replyProperty = None;
    Time m_replyTime = CurrentTime;
    int m_newChunks = 0;
};

X11Clipboard::Impl::Impl(X11Connection& connection)
    : m_x(connection)
    , m_display(connection.display())
    , m_clipboard(connection.atom("CLIPBOARD"))
    , m_targets(connection.atom("TARGETS"))
    , m_timestamp(connection.atom("TIMESTAMP"))
    , m_utf8(connection.atom("UTF8_STRING"))
    , m_plainUtf8(connection.atom("text/plain;charset=utf-8"))
    , m_textTarget(connection.atom("TEXT"))
    , m_incr(connection.atom("INCR"))
    , m_property(connection.atom("_SAYO_CLIPBOARD"))
{
    long units = XExtendedMaxRequestSize(m_display);
    if (units <= 0)
        units = XMaxRequestSize(m_display);
    m_chunkBytes = std::min(units, MaxChunkUnits) * 4 - RequestOverheadBytes;

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    X11Connection::ErrorTrap trap(m_x);
    m_window = XCreateWindow(m_display, m_x.root(), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
        CWOverrideRedirect, &attributes);
    if (trap.finish() != 0) {
        m_window = None;
        return;
    }
    // Incremental reads arrive as property changes on our window.
    m_x.addEventMask(m_window, PropertyChangeMask);
    m_listener = m_x.addListener([this](const XEvent& e) { onEvent(e); });
    m_sweep.setInterval(SweepIntervalMs);
    QObject::connect(&m_sweep, &QTimer::timeout, [this] { sweepTransfers(); });
}

X11Clipboard::Impl::~Impl()
{
    m_sweep.stop();
    if (m_window == None)
        return;
    m_x.removeListener(m_listener);
    while (!m_transfers.empty())
        dropTransfer(m_transfers.begin());
    m_x.removeEventMask(m_window, PropertyChangeMask);
    X11Connection::ErrorTrap trap(m_x);
    XDestroyWindow(m_display, m_window); // the server drops our ownership with it
    trap.finish();
}

bool X11Clipboard::Impl::isTextTarget(Atom target) const
{
    return target == m_utf8 || target == m_plainUtf8 || target == XA_STRING || target == m_textTarget;
}

bool X11Clipboard::Impl::transferPending() const
{
    return std::any_of(m_transfers.begin(), m_transfers.end(),
        [this](const Transfer& t) { return !t.done && t.generation == m_generation; });
}

void X11Clipboard::Impl::waitUntilFetched(int timeoutMs)
{
    // Once another program holds the clipboard, no new request for our text will come.
    m_x.waitUntil([this] { return m_fetched || (!m_owned && !transferPending()); }, std::max(timeoutMs, 0));
}

// ---- Events ----

void X11Clipboard::Impl::onEvent(const XEvent& e)
{
    switch (e.type) {
    case SelectionRequest:
        if (e.xselectionrequest.owner == m_window)
            serve(e.xselectionrequest);
        break;
    case SelectionClear:
        if (e.xselectionclear.window == m_window && e.xselectionclear.selection == m_clipboard)
            onSelectionClear();
        break;
    case SelectionNotify:
        if (e.xselection.requestor == m_window && e.xselection.selection == m_clipboard
            && e.xselection.target == m_replyTarget
            && (e.xselection.time == m_replyTime || e.xselection.time == CurrentTime)) {
            m_replied = true;
            m_replyProperty = e.xselection.property;
        }
        break;
    case PropertyNotify:
        if (e.xproperty.window == m_window) {
            if (e.xproperty.atom == m_property && e.xproperty.state == PropertyNewValue)
                ++m_newChunks;
        } else if (e.xproperty.state == PropertyDelete) {
            continueTransfer(e.xproperty.window, e.xproperty.atom);
        }
        break;
    case DestroyNotify: dropTransfersOf(e.xdestroywindow.window); break;
    default: break;
    }
}

void X11Clipboard::Impl::onSelectionClear()
{
    // A clear can be stale: we may have taken the selection again since it was sent.
    if (XGetSelectionOwner(m_display, m_clipboard) == m_window)
        return;
    m_owned = false;
    m_text.clear();
}

// ---- Serving our text ----

void X11Clipboard::Impl::serve(const XSelectionRequestEvent& request)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = m_display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;

    // Old clients leave the property out: the target names it then.
    const Atom property = request.property == None ? request.target : request.property;
    const bool current
        = request.time == CurrentTime || m_ownTime == CurrentTime || !timeBefore(request.time, m_ownTime);
    Answer result = Answer::Refused;
    if (request.selection == m_clipboard && m_owned && current && property != None)
        result = answer(request.requestor, request.target, property);
    if (result != Answer::Refused)
        reply.property = property;

    XEvent event{};
    event.xselection = reply;
    X11Connection::ErrorTrap trap(m_x);
    XSendEvent(m_display, request.requestor, False, NoEventMask, &event);
    const bool sent = trap.finish() == 0;
    if (result == Answer::Served && sent && isTextTarget(request.target))
        m_fetched = true;
    if (result == Answer::Incremental && !sent)
        dropTransfersOf(request.requestor);
}

X11Clipboard::Impl::Answer X11Clipboard::Impl::answer(Window requestor, Atom target, Atom property)
{
    if (target == m_targets) {
        const std::vector<long> targets{static_cast<long>(m_targets), static_cast<long>(m_timestamp),
            static_cast<long>(m_utf8), static_cast<long>(m_plainUtf8), static_cast<long>(XA_STRING),
            static_cast<long>(m_textTarget)};
        return changeProperty(requestor, property, XA_ATOM, 32, targets.data(), static_cast<int>(targets.size()))
            ? Answer::Served
            : Answer::Refused;
    }
    if (target == m_timestamp) {
        const long time = static_cast<long>(m_ownTime);
        return changeProperty(requestor, property, XA_INTEGER, 32, &time, 1) ? Answer::Served : Answer::Refused;
    }
    if (target == m_utf8 || target == m_textTarget)
        return writeText(requestor, property, m_utf8, m_text.toUtf8());
    if (target == m_plainUtf8)
        return writeText(requestor, property, m_plainUtf8, m_text.toUtf8());
    if (target == XA_STRING)
        return writeText(requestor, property, XA_STRING, toLatin1Lossy(m_text));
    return Answer::Refused; // MULTIPLE and everything else
}

bool X11Clipboard::Impl::changeProperty(Window w, Atom property, Atom type, int format, const void* data, int count)
{
    X11Connection::ErrorTrap trap(m_x);
    XChangeProperty(
        m_display, w, property, type, format, PropModeReplace, static_cast<const unsigned char*>(data), count);
    return trap.finish() == 0;
}

X11Clipboard::Impl::Answer X11Clipboard::Impl::writeText(
    Window requestor, Atom property, Atom type, const QByteArray& data)
{
    if (data.size() <= m_chunkBytes)
        return changeProperty(requestor, property, type, 8, data.constData(), static_cast<int>(data.size()))
            ? Answer::Served
            : Answer::Refused;

    // Too large for one request: announce INCR; the requestor's deletes pace the chunks.
    dropTransfersOf(requestor);
    m_x.addEventMask(requestor, PropertyChangeMask | StructureNotifyMask);
    const long size = static_cast<long>(data.size());
    if (!changeProperty(requestor, property, m_incr, 32, &size, 1)) {
        m_x.removeEventMask(requestor, PropertyChangeMask | StructureNotifyMask);
        return Answer::Refused;
    }
    Transfer transfer;
    transfer.requestor = requestor;
    transfer.property = property;
    transfer.type = type;
    transfer.data = data;
    transfer.generation = m_generation;
    transfer.idle.start();
    m_transfers.push_back(std::move(transfer));
    if (!m_sweep.isActive())
        m_sweep.start();
    return Answer::Incremental;
}

void X11Clipboard::Impl::continueTransfer(Window requestor, Atom property)
{
    const auto it = std::find_if(m_transfers.begin(), m_transfers.end(),
        [&](const Transfer& t) { return t.requestor == requestor && t.property == property; });
    if (it == m_transfers.end())
        return;
    if (it->done) { // the requestor took the final empty chunk
        dropTransfer(it);
        return;
    }
    const qsizetype length = std::min<qsizetype>(m_chunkBytes, it->data.size() - it->offset);
    if (!changeProperty(
            requestor, property, it->type, 8, it->data.constData() + it->offset, static_cast<int>(length))) {
        dropTransfer(it); // the requestor vanished
        return;
    }
    it->offset += length;
    it->idle.restart();
    if (length == 0) {
        // The empty chunk ends the transfer: the whole text has been answered.
        it->done = true;
        if (it->generation == m_generation)
            m_fetched = true;
    }
}

void X11Clipboard::Impl::dropTransfer(std::vector<Transfer>::iterator it)
{
    m_x.removeEventMask(it->requestor, PropertyChangeMask | StructureNotifyMask);
    m_transfers.erase(it);
    if (m_transfers.empty())
        m_sweep.stop();
}

void X11Clipboard::Impl::dropTransfersOf(Window requestor)
{
    for (auto it = m_transfers.begin(); it != m_transfers.end();) {
        if (it->requestor == requestor) {
            dropTransfer(it);
            it = m_transfers.begin();
        } else {
            ++it;
        }
    }
}

void X11Clipboard::Impl::sweepTransfers()
{
    for (auto it = m_transfers.begin(); it != m_transfers.end();) {
        if (it->idle.elapsed() > StalledTransferMs) {
            dropTransfer(it);
            it = m_transfers.begin();
        } else {
            ++it;
        }
    }
}

// ---- Taking and dropping the selection ----

bool X11Clipboard::Impl::setText(const QString& text)
{
    if (m_window == None)
        return false;
    ++m_generation;
    m_fetched = false;
    // A fresh server time: an editor's copy made a moment ago must not make the take fail. Getting it runs pending
    // events, among them the SelectionClear of an earlier clear(), which empties m_text: set the text after it.
    const unsigned long time = m_x.serverTime();
    m_text = text;
    XSetSelectionOwner(m_display, m_clipboard, m_window, time);
    m_owned = XGetSelectionOwner(m_display, m_clipboard) == m_window;
    m_ownTime = time;
    if (!m_owned)
        m_text.clear();
    return m_owned;
}

bool X11Clipboard::Impl::clear()
{
    if (m_window == None)
        return false;
    ++m_generation;
    m_fetched = false;
    m_owned = false;
    m_text.clear();
    // Only the owner can leave the selection without one: take it, then give it to nobody at the same time.
    const unsigned long time = m_x.serverTime();
    XSetSelectionOwner(m_display, m_clipboard, m_window, time);
    XSetSelectionOwner(m_display, m_clipboard, None, time);
    return XGetSelectionOwner(m_display, m_clipboard) == None;
}

// ---- Reading another owner's text ----

QString X11Clipboard::Impl::text()
{
    if (m_window == None)
        return {};
    const Window owner = XGetSelectionOwner(m_display, m_clipboard);
    if (owner == m_window)
        return m_owned ? m_text : QString();
    m_owned = false; // a SelectionClear may still be on its way
    m_text.clear();
    if (owner == None)
        return {};
    QString result;
    Read read = convert(m_utf8);
    if (read.status == ReadStatus::Ok) {
        result = QString::fromUtf8(read.data);
    } else if (read.status == ReadStatus::Refused) {
        read = convert(XA_STRING);
        if (read.status == ReadStatus::Ok)
            result = QString::fromLatin1(read.data);
    }
    // GTK hands out CR LF line ends; the editor itself holds LF.
    return result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

X11Clipboard::Impl::Read X11Clipboard::Impl::convert(Atom target)
{
    const unsigned long time = m_x.serverTime();
    XDeleteProperty(m_display, m_window, m_property);
    m_replied = false;
    m_replyTarget = target;
    m_replyTime = time;
    XConvertSelection(m_display, m_clipboard, target, m_property, m_window, time);
    XFlush(m_display);
    const bool answered = m_x.waitUntil([this] { return m_replied; }, ReplyTimeoutMs);
    m_replyTarget = None;
    if (!answered)
        return {};
    if (m_replyProperty == None)
        return {ReadStatus::Refused, None, {}};
    m_newChunks = 0; // from here on, a new value is a chunk sent after our delete
    Read read = readProperty();
    if (read.status == ReadStatus::Ok && read.type == m_incr)
        return readIncremental();
    if (read.status == ReadStatus::Ok && read.type == None)
        read.status = ReadStatus::Failed; // the owner said it wrote the property, but it is not there
    return read;
}

X11Clipboard::Impl::Read X11Clipboard::Impl::readProperty()
{
    Read read;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    X11Connection::ErrorTrap trap(m_x);
    // Reading with delete removes the property only when all of it was read.
    const int status = XGetWindowProperty(m_display, m_window, m_property, 0, MaxReadBytes / 4, True, AnyPropertyType,
        &type, &format, &count, &after, &data);
    if (status == Success && trap.finish() == 0) {
        read.type = type;
        if (type == None) {
            read.status = ReadStatus::Ok;
        } else if (after > 0) {
            XDeleteProperty(m_display, m_window, m_property); // larger than we accept
        } else if (format == 8) {
            read.status = ReadStatus::Ok;
            read.data = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
        } else if (type == m_incr && format == 32) {
            read.status = ReadStatus::Ok;
        }
    }
    if (data)
        XFree(data);
    return read;
}

X11Clipboard::Impl::Read X11Clipboard::Impl::readIncremental()
{
    Read result{ReadStatus::Ok, None, {}};
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        const int left = IncrementalReadTimeoutMs - static_cast<int>(elapsed.elapsed());
        if (left <= 0 || !m_x.waitUntil([this] { return m_newChunks > 0; }, left))
            break;
        m_newChunks = 0;
        const Read chunk = readProperty();
        if (chunk.status != ReadStatus::Ok)
            break;
        if (chunk.type == None)
            continue; // a notification for a chunk already read
        if (chunk.data.isEmpty())
            return result; // the empty chunk ends the transfer
        result.type = chunk.type;
        result.data += chunk.data;
        if (result.data.size() > MaxReadBytes)
            break;
    }
    XDeleteProperty(m_display, m_window, m_property);
    XFlush(m_display);
    return {};
}

// ---- Public face ----

X11Clipboard::X11Clipboard(X11Connection& connection, Trace* trace)
    : m_trace(trace)
{
    m_impl = std::make_unique<Impl>(connection);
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
    return m_impl && m_impl->setText(text);
}

bool X11Clipboard::clearClipboard()
{
    if (m_trace)
        (*m_trace)(QStringLiteral("clipboard \"\""));
    return m_impl && m_impl->clear();
}

bool X11Clipboard::waitForClipboardFetch(int timeoutMs)
{
    if (!m_impl)
        return false;
    m_impl->waitUntilFetched(timeoutMs);
    return m_impl->fetched();
}

} // namespace sayo
