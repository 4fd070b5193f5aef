#pragma once

#include "platform/Clipboard.h"
#include "platform/Trace.h"

#include <QString>

#include <memory>

namespace sayo {

class X11Connection;

/// The CLIPBOARD selection, owned and read through a small unmapped window of Sayo's own X connection, with
/// fresh server timestamps.
///
/// Owning: taking CLIPBOARD uses a timestamp from a server round trip, so an editor's newer copy never makes the
/// take fail unnoticed. Sayo's own text is served as UTF8_STRING, "text/plain;charset=utf-8", STRING (Latin-1,
/// "?" for what it cannot hold) and TEXT, with x-kde-passwordManagerHint = "secret" so that clipboard managers
/// keep it out of their histories. A restored content is served exactly as saved. TARGETS, TIMESTAMP and
/// MULTIPLE are answered too; answers larger than one request go out incrementally (INCR).
///
/// Saving: every target the owner lists, each read whole (INCR too), 64 MB in all and about 5 s at most; a
/// format that does not fit is left out and traced ("clipboard dropped NAME"), the others are kept.
///
/// Fetches: a read counts for waitForClipboardFetch(target) only when the requestor belongs to the target's
/// program: the same X client (the requestor's window id has the target window's resource base, as every window
/// one connection creates has), or, for a program with several connections, the same _NET_WM_PID.
///
/// At exit, handOverAtExit() gives the content to the clipboard manager (the CLIPBOARD_MANAGER owner) by
/// converting CLIPBOARD_MANAGER to SAVE_TARGETS, serving its reads, and waiting up to 5 s for its answer.
///
/// Threading: GUI thread only; construct after the connection and destroy before it. Requests from other
/// programs are answered from the connection's event pump (the Qt event loop, or any waitUntil on that
/// connection). The reads, writes and waits pump only that connection while they wait, each wait bounded.
/// Errors: every method returns false / empty on failure and never throws; a requestor that vanishes
/// mid-transfer is dropped. With a trace, setting and clearing write the same lines as the simulated desktop.
class X11Clipboard : public Clipboard {
public:
    explicit X11Clipboard(X11Connection& connection, Trace* trace = nullptr);
    ~X11Clipboard() override;
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    /// Whether the clipboard's current owner (this or another program) offers non-empty text.
    bool clipboardHasText() override;
    /// The current owner's text; empty when there is none or the owner does not answer in time.
    /// While Sayo owns the clipboard its own content's text is returned without asking the server.
    QString clipboardText() override;
    /// Takes the clipboard with text; true when this program owns it afterwards.
    bool setClipboardText(const QString& text) override;
    /// Empties the clipboard (gives up or takes and drops ownership); true when no text is left.
    bool clearClipboard() override;
    /// Every format of the current owner (Sayo's own content straight from memory).
    ClipboardContent saveClipboard() override;
    /// Takes the clipboard with the content, or clears it for an empty one.
    bool restoreClipboard(const ClipboardContent& content) override;
    /// True once target's program (any other program for 0) has read a format of the content last set, and
    /// the read has been answered; false after timeoutMs without one.
    bool waitForClipboardFetch(WindowId target, int timeoutMs) override;
    /// Hands the clipboard to the clipboard manager; false when none runs or it did not answer in time.
    bool handOverAtExit() override;

private:
    class Impl;
    Trace* m_trace = nullptr;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sayo
