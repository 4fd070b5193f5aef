#include "X11SelectionServer.h"

#include "X11Connection.h"

#include <QObject>

#include <algorithm>
#include <cstdint>
#include <cstring>

// X11 headers come last: their macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace sayo {

namespace {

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

QByteArray longsAsBytes(const std::vector<unsigned long>& items)
{
    QByteArray bytes;
    for (unsigned long item : items) {
        const uint32_t v = static_cast<uint32_t>(item);
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    return bytes;
}

} // namespace

namespace x11prop {

QByteArray fromXlib(const unsigned char* data, int format, unsigned long count)
{
    if (!data)
        return {};
    if (format != 32)
        return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count) * itemBytes(format));
    std::vector<unsigned long> items(count);
    std::memcpy(items.data(), data, count * sizeof(long));
    return longsAsBytes(items);
}

QByteArray toXlib(const QByteArray& bytes, int format, int& count)
{
    count = static_cast<int>(bytes.size() / itemBytes(format));
    if (format != 32)
        return bytes;
    QByteArray out(static_cast<qsizetype>(count) * static_cast<qsizetype>(sizeof(long)), '\0');
    for (int i = 0; i < count; ++i) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.constData() + i * 4, 4);
        const long item = static_cast<long>(v);
        std::memcpy(out.data() + i * sizeof(long), &item, sizeof item);
    }
    return out;
}

} // namespace x11prop

X11SelectionServer::X11SelectionServer(X11Connection& connection, XId window, XId selection)
    : m_x(connection)
    , m_window(window)
    , m_selection(selection)
    , m_targets(connection.atom("TARGETS"))
    , m_timestamp(connection.atom("TIMESTAMP"))
    , m_multiple(connection.atom("MULTIPLE"))
    , m_atomPair(connection.atom("ATOM_PAIR"))
    , m_incr(connection.atom("INCR"))
    , m_pid(connection.atom("_NET_WM_PID"))
    , m_hint(connection.atom("x-kde-passwordManagerHint"))
{
    Display* display = m_x.display();
    long units = XExtendedMaxRequestSize(display);
    if (units <= 0)
        units = XMaxRequestSize(display);
    m_chunkBytes = std::min(units, MaxChunkUnits) * 4 - RequestOverheadBytes;
    m_listener = m_x.addListener([this](const XEvent& e) { onEvent(e); });
    m_sweep.setInterval(SweepIntervalMs);
    QObject::connect(&m_sweep, &QTimer::timeout, [this] { sweepTransfers(); });
}

X11SelectionServer::~X11SelectionServer()
{
    m_sweep.stop();
    m_x.removeListener(m_listener);
    while (!m_transfers.empty())
        dropTransfer(m_transfers.begin());
}

void X11SelectionServer::serve(ClipboardContent content, unsigned long ownTime)
{
    ++m_generation;
    m_content = std::move(content);
    m_ownTime = ownTime;
    m_serving = true;
    m_fetches.clear();
}

void X11SelectionServer::stop()
{
    ++m_generation;
    m_serving = false;
    m_content = {};
    m_fetches.clear();
}

bool X11SelectionServer::transferPending() const
{
    return std::any_of(m_transfers.begin(), m_transfers.end(),
        [this](const Transfer& t) { return !t.done && t.generation == m_generation; });
}

void X11SelectionServer::onEvent(const XEvent& e)
{
    switch (e.type) {
    case SelectionRequest:
        if (e.xselectionrequest.owner == m_window && e.xselectionrequest.selection == m_selection)
            answerRequest(e);
        break;
    case PropertyNotify:
        if (e.xproperty.window != m_window && e.xproperty.state == PropertyDelete)
            continueTransfer(e.xproperty.window, e.xproperty.atom);
        break;
    case DestroyNotify:
        for (auto it = m_transfers.begin(); it != m_transfers.end();) {
            if (it->requestor == e.xdestroywindow.window) {
                dropTransfer(it);
                it = m_transfers.begin();
            } else {
                ++it;
            }
        }
        break;
    default: break;
    }
}

void X11SelectionServer::answerRequest(const XEvent& e)
{
    const XSelectionRequestEvent& request = e.xselectionrequest;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = m_x.display();
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;

    // Old clients leave the property out: the target names it then.
    const XId property = request.property == None ? request.target : request.property;
    const bool current
        = request.time == CurrentTime || m_ownTime == CurrentTime || !timeBefore(request.time, m_ownTime);
    Answer result = Answer::Refused;
    bool fetch = false;
    if (m_serving && current && property != None) {
        result = request.target == m_multiple ? answerMultiple(request.requestor, property, fetch)
                                              : answer(request.requestor, request.target, property, fetch);
    }
    if (result != Answer::Refused)
        reply.property = property;

    XEvent event{};
    event.xselection = reply;
    X11Connection::ErrorTrap trap(m_x);
    XSendEvent(m_x.display(), request.requestor, False, NoEventMask, &event);
    const bool sent = trap.finish() == 0;
    if (fetch && sent)
        noteFetch(request.requestor, pidOf(request.requestor));
    if (!sent)
        dropTransfers(request.requestor, None);
}

X11SelectionServer::Answer X11SelectionServer::answer(XId requestor, XId target, XId property, bool& fetch)
{
    if (target == m_targets) {
        std::vector<unsigned long> targets{m_targets, m_timestamp, m_multiple};
        for (const ClipboardFormat& f : m_content.formats)
            targets.push_back(m_x.atom(f.target.constData()));
        return changeProperty(requestor, property, XA_ATOM, 32, longsAsBytes(targets)) ? Answer::Served
                                                                                       : Answer::Refused;
    }
    if (target == m_timestamp)
        return changeProperty(requestor, property, XA_INTEGER, 32, longsAsBytes({m_ownTime})) ? Answer::Served
                                                                                              : Answer::Refused;
    for (const ClipboardFormat& f : m_content.formats) {
        if (m_x.atom(f.target.constData()) != target)
            continue;
        const bool countsAsFetch = target != m_hint;
        const Answer result = write(requestor, property, f, countsAsFetch);
        fetch = fetch || (result == Answer::Served && countsAsFetch);
        return result;
    }
    return Answer::Refused;
}

X11SelectionServer::Answer X11SelectionServer::answerMultiple(XId requestor, XId property, bool& fetch)
{
    // The property holds (target, property) pairs; a pair that cannot be answered gets None for its property.
    std::vector<X11Connection::XId> pairs = m_x.longs(requestor, property, m_atomPair);
    if (pairs.empty())
        pairs = m_x.longs(requestor, property, XA_ATOM); // some clients write ATOM for ATOM_PAIR
    if (pairs.empty() || pairs.size() % 2 != 0)
        return Answer::Refused;
    for (size_t i = 0; i < pairs.size(); i += 2) {
        const bool nested = pairs[i] == m_multiple;
        if (nested || pairs[i + 1] == None || answer(requestor, pairs[i], pairs[i + 1], fetch) == Answer::Refused)
            pairs[i + 1] = None;
    }
    return changeProperty(requestor, property, m_atomPair, 32, longsAsBytes({pairs.begin(), pairs.end()}))
        ? Answer::Served
        : Answer::Refused;
}

bool X11SelectionServer::changeProperty(XId w, XId property, XId type, int format, const QByteArray& data)
{
    int count = 0;
    const QByteArray xlib = x11prop::toXlib(data, format, count);
    X11Connection::ErrorTrap trap(m_x);
    XChangeProperty(m_x.display(), w, property, type, format, PropModeReplace,
        reinterpret_cast<const unsigned char*>(xlib.constData()), count);
    return trap.finish() == 0;
}

X11SelectionServer::Answer X11SelectionServer::write(
    XId requestor, XId property, const ClipboardFormat& format, bool countsAsFetch)
{
    const XId type = m_x.atom(format.type.constData());
    if (format.data.size() <= m_chunkBytes)
        return changeProperty(requestor, property, type, format.format, format.data) ? Answer::Served : Answer::Refused;

    // Too large for one request: announce INCR; the requestor's deletes pace the chunks.
    dropTransfers(requestor, property);
    m_x.addEventMask(requestor, PropertyChangeMask | StructureNotifyMask);
    if (!changeProperty(
            requestor, property, m_incr, 32, longsAsBytes({static_cast<unsigned long>(format.data.size())}))) {
        m_x.removeEventMask(requestor, PropertyChangeMask | StructureNotifyMask);
        return Answer::Refused;
    }
    Transfer transfer;
    transfer.requestor = requestor;
    transfer.property = property;
    transfer.type = type;
    transfer.format = format.format;
    transfer.data = format.data;
    transfer.countsAsFetch = countsAsFetch;
    transfer.generation = m_generation;
    transfer.pid = countsAsFetch ? pidOf(requestor) : 0;
    transfer.idle.start();
    m_transfers.push_back(std::move(transfer));
    if (!m_sweep.isActive())
        m_sweep.start();
    return Answer::Incremental;
}

void X11SelectionServer::continueTransfer(XId requestor, XId property)
{
    const auto it = std::find_if(m_transfers.begin(), m_transfers.end(),
        [&](const Transfer& t) { return t.requestor == requestor && t.property == property; });
    if (it == m_transfers.end())
        return;
    if (it->done) { // the requestor took the final empty chunk
        dropTransfer(it);
        return;
    }
    const int unit = x11prop::itemBytes(it->format);
    const qsizetype length = std::min<qsizetype>(m_chunkBytes / unit * unit, it->data.size() - it->offset);
    if (!changeProperty(requestor, property, it->type, it->format, it->data.mid(it->offset, length))) {
        dropTransfer(it); // the requestor vanished
        return;
    }
    it->offset += length;
    it->idle.restart();
    if (length == 0)
        finishTransfer(*it);
}

void X11SelectionServer::finishTransfer(Transfer& t)
{
    // The empty chunk ends the transfer: the whole format has been answered.
    t.done = true;
    if (t.countsAsFetch && t.generation == m_generation)
        noteFetch(t.requestor, t.pid);
}

void X11SelectionServer::dropTransfers(XId requestor, XId property)
{
    for (auto it = m_transfers.begin(); it != m_transfers.end();) {
        if (it->requestor == requestor && (property == None || it->property == property)) {
            dropTransfer(it);
            it = m_transfers.begin();
        } else {
            ++it;
        }
    }
}

void X11SelectionServer::dropTransfer(std::vector<Transfer>::iterator it)
{
    m_x.removeEventMask(it->requestor, PropertyChangeMask | StructureNotifyMask);
    m_transfers.erase(it);
    if (m_transfers.empty())
        m_sweep.stop();
}

void X11SelectionServer::sweepTransfers()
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

void X11SelectionServer::noteFetch(XId requestor, qint64 pid)
{
    m_fetches.push_back({requestor, pid});
}

qint64 X11SelectionServer::pidOf(XId window)
{
    const auto pid = m_x.longs(window, m_pid, XA_CARDINAL);
    return pid.size() == 1 ? static_cast<qint64>(pid[0]) : 0;
}

} // namespace sayo
