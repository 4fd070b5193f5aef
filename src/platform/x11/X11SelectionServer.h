#pragma once

#include "platform/Clipboard.h"

#include <QElapsedTimer>
#include <QTimer>

#include <vector>

union _XEvent;

namespace sayo {

class X11Connection;

namespace x11prop {
/// Property data as Xlib hands it out (32-bit items as longs) made the bytes a ClipboardFormat holds.
QByteArray fromXlib(const unsigned char* data, int format, unsigned long count);
/// The other way, for XChangeProperty; count gets the number of items.
QByteArray toXlib(const QByteArray& bytes, int format, int& count);
/// Bytes per item in a ClipboardFormat.
inline int itemBytes(int format)
{
    return format == 32 ? 4 : format == 16 ? 2 : 1;
}
} // namespace x11prop

/// Answers the requests for one selection owned by a window of ours with a content's formats, byte for byte.
/// Besides the formats it answers TARGETS (the formats plus TARGETS, TIMESTAMP and MULTIPLE), TIMESTAMP (the
/// time the selection was taken) and MULTIPLE as ICCCM asks; requests older than the ownership are refused.
/// Answers larger than one request go out incrementally (INCR), each chunk once the requestor deleted the
/// previous one; a transfer without progress for 5 s, or whose requestor vanished, is dropped.
///
/// A completed answer with one of the content's formats (not TARGETS, TIMESTAMP or the clipboard managers'
/// password hint) counts as a fetch, recorded with the requestor window and its program's _NET_WM_PID.
///
/// Threading: GUI thread only; requests are answered from the connection's event pump. Construct after the
/// window exists and destroy before it. Errors: a failed answer is refused to the requestor; nothing throws.
class X11SelectionServer {
public:
    using XId = unsigned long;
    /// A served read of the current content.
    struct Fetch {
        XId requestor = 0;
        qint64 pid = 0; // _NET_WM_PID of the requestor window, 0 when it has none
    };

    X11SelectionServer(X11Connection& connection, XId window, XId selection);
    ~X11SelectionServer();
    X11SelectionServer(const X11SelectionServer&) = delete;
    X11SelectionServer& operator=(const X11SelectionServer&) = delete;

    /// Serves content from now on, for requests made at ownTime or later; forgets earlier fetches.
    void serve(ClipboardContent content, unsigned long ownTime);
    /// Stops answering: the selection is no longer ours. Transfers under way still finish.
    void stop();
    bool serving() const { return m_serving; }
    const ClipboardContent& content() const { return m_content; }
    const std::vector<Fetch>& fetches() const { return m_fetches; }
    /// Whether an incremental answer with the current content is still under way.
    bool transferPending() const;

private:
    enum class Answer { Refused, Served, Incremental };
    struct Transfer {
        XId requestor = 0;
        XId property = 0;
        XId type = 0;
        int format = 8;
        QByteArray data;
        qsizetype offset = 0;
        bool done = false;
        bool countsAsFetch = false;
        quint64 generation = 0;
        qint64 pid = 0;
        QElapsedTimer idle;
    };

    void onEvent(const _XEvent& e);
    void answerRequest(const _XEvent& e);
    Answer answer(XId requestor, XId target, XId property, bool& fetch);
    Answer answerMultiple(XId requestor, XId property, bool& fetch);
    Answer write(XId requestor, XId property, const ClipboardFormat& format, bool countsAsFetch);
    bool changeProperty(XId w, XId property, XId type, int format, const QByteArray& data);
    void continueTransfer(XId requestor, XId property);
    void finishTransfer(Transfer& t);
    void dropTransfers(XId requestor, XId property);
    void dropTransfer(std::vector<Transfer>::iterator it);
    void sweepTransfers();
    void noteFetch(XId requestor, qint64 pid);
    qint64 pidOf(XId window);

    X11Connection& m_x;
    XId m_window;
    XId m_selection;
    int m_listener = 0;
    qsizetype m_chunkBytes = 0;
    XId m_targets, m_timestamp, m_multiple, m_atomPair, m_incr, m_pid, m_hint;

    ClipboardContent m_content;
    bool m_serving = false;
    unsigned long m_ownTime = 0;
    quint64 m_generation = 0;
    std::vector<Fetch> m_fetches;
    std::vector<Transfer> m_transfers;
    QTimer m_sweep;
};

} // namespace sayo
