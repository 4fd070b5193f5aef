#pragma once

#include "platform/Clipboard.h"
#include "platform/Trace.h"

#include <QString>

#include <memory>

namespace sayo {

class X11Connection;

/// The CLIPBOARD selection (text only), owned and read through a small
/// unmapped window of Sayo's own X connection, with fresh server timestamps.
///
/// Owning: setText() takes CLIPBOARD with a timestamp from a server round
/// trip, so an editor's newer copy never makes the take fail unnoticed. The
/// text is served as UTF8_STRING, "text/plain;charset=utf-8", STRING (Latin-1,
/// "?" for what it cannot hold), TEXT, TARGETS and TIMESTAMP; texts larger
/// than one request go out incrementally (INCR). Reading another owner's text
/// asks for UTF8_STRING, then STRING, and accepts INCR (up to 3 s and 64 MB).
///
/// Threading: GUI thread only; construct after the connection and destroy
/// before it. Requests from other programs are answered from the connection's
/// event pump (the Qt event loop, or any waitUntil on that connection).
/// The reads, writes and waits pump only that connection while they wait,
/// each wait bounded.
/// Errors: every method returns false / empty on failure and never throws;
/// a requestor that vanishes mid-transfer is dropped.
/// With a trace, setting and clearing write the same lines as the simulated desktop.
class X11Clipboard : public Clipboard {
public:
    explicit X11Clipboard(X11Connection& connection, Trace* trace = nullptr);
    ~X11Clipboard() override;
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    /// Whether the clipboard's current owner (this or another program) offers non-empty text.
    bool clipboardHasText() override;
    /// The current owner's text; empty when there is none or the owner does not answer in time.
    /// While Sayo owns the clipboard its own text is returned without asking the server.
    QString clipboardText() override;
    /// Takes the clipboard with text; true when this program owns it afterwards.
    bool setClipboardText(const QString& text) override;
    /// Empties the clipboard (gives up or takes and drops ownership); true when no text is left.
    bool clearClipboard() override;
    /// True once another program has requested the text last set by setText()
    /// and the request has been answered; false after timeoutMs without one.
    bool waitForClipboardFetch(int timeoutMs) override;

private:
    class Impl;
    Trace* m_trace = nullptr;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sayo
