#pragma once

#include <QString>

#include <memory>

namespace sayo {

/// The CLIPBOARD selection (text only), over Qt's clipboard on the xcb
/// platform, plus a watch on the requests other programs send for it so a
/// caller knows when a paste has fetched the text it put there.
///
/// Threading: GUI thread only; construct after the QGuiApplication and
/// destroy before it. text(), hasText() and waitForFetch() run the Qt event
/// loop while they wait (bounded), so other events are delivered meanwhile.
/// Errors: every method returns false / empty on failure and never throws.
/// On a platform other than xcb the clipboard still works in-process, but
/// waitForFetch() always times out.
class X11Clipboard {
public:
    X11Clipboard();
    ~X11Clipboard();
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    /// Whether the clipboard's current owner (this or another program) offers non-empty text.
    bool hasText();
    /// The current owner's text; empty when there is none or the owner does not answer in time.
    QString text();
    /// Takes the clipboard with text; true when this program owns it afterwards.
    bool setText(const QString& text);
    /// Empties the clipboard (gives up or takes and drops ownership); true when no text is left.
    bool clear();
    /// True once another program has requested the text last set by setText()
    /// and the request has been answered; false after timeoutMs without one.
    bool waitForFetch(int timeoutMs);

private:
    class RequestWatch;
    void followOwnerChange();

    std::unique_ptr<RequestWatch> m_watch;
    unsigned long m_ownerWindow = 0; // the window Qt took the selection with, 0 when not ours
};

} // namespace sayo
