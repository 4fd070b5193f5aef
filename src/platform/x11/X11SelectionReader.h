#pragma once

#include "platform/Clipboard.h"

#include <QByteArrayList>

union _XEvent;

namespace sayo {

class X11Connection;

/// Reads another owner's selection through a window of ours: one target at a time (XConvertSelection, then the
/// property it answered into, incremental INCR answers included), or every target it offers.
///
/// Threading: GUI thread only; each read pumps only the connection while it waits, bounded (1 s for an answer,
/// 3 s for a whole incremental read). Construct after the window exists and destroy before it.
/// Errors: a read that fails, is refused or exceeds its size bound says so in its outcome, with no data; nothing
/// throws.
class X11SelectionReader {
public:
    using XId = unsigned long;
    enum class Outcome { Ok, Refused, Failed, TooLarge };
    struct Read {
        Outcome status = Outcome::Failed;
        ClipboardFormat format;
    };

    X11SelectionReader(X11Connection& connection, XId window, XId selection);
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader&) = delete;
    X11SelectionReader& operator=(const X11SelectionReader&) = delete;

    /// The owner's answer for target, at most maxBytes long.
    Read read(XId target, qsizetype maxBytes);
    /// Every format the owner lists in TARGETS (not TARGETS, TIMESTAMP, MULTIPLE and the other requests that are
    /// no data), in its order, up to maxBytes in all and within a few seconds in all. Formats that did not fit
    /// are named in dropped. An owner that refuses TARGETS gives its text only; one that does not answer, nothing.
    ClipboardContent readAll(qsizetype maxBytes, QByteArrayList& dropped);

private:
    void onEvent(const _XEvent& e);
    Read readProperty(qsizetype maxBytes);
    Read readIncremental(qsizetype maxBytes);

    X11Connection& m_x;
    XId m_window;
    XId m_selection;
    XId m_property;
    XId m_incr;
    int m_listener = 0;

    // The owner's answer to our latest conversion and new chunks on our property.
    bool m_replied = false;
    XId m_replyTarget = 0;
    XId m_replyProperty = 0;
    unsigned long m_replyTime = 0;
    int m_newChunks = 0;
};

} // namespace sayo
