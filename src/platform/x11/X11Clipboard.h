#pragma once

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
/// text(), hasText(), setText(), clear() and waitForFetch() pump only that
/// connection while they wait, each wait bounded.
/// Errors: every method returns false / empty on failure and never throws;
/// a requestor that vanishes mid-transfer is dropped.
class X11Clipboard {
public:
    explicit X11Clipboard(X11Connection& connection);
    ~X11Clipboard();
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    /// Whether the clipboard's current owner (this or another program) offers non-empty text.
    bool hasText();
    /// The current owner's text; empty when there is none or the owner does not answer in time.
    /// While Sayo owns the clipboard its own text is returned without asking the server.
    QString text();
    /// Takes the clipboard with text; true when this program owns it afterwards.
    bool setText(const QString& text);
    /// Empties the clipboard (gives up or takes and drops ownership); true when no text is left.
    bool clear();
    /// True once another program has requested the text last set by setText()
    /// and the request has been answered; false after timeoutMs without one.
    bool waitForFetch(int timeoutMs);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sayo
