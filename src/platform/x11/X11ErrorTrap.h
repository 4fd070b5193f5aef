#pragma once

#include <functional>

struct _XDisplay;

namespace sayo {

/// Xlib's error handlers are process-wide, so Sayo installs one pair for all
/// of its connections (the desktop's, the key monitor's two, the dialog
/// reader's short-lived one) and every part traps errors through it.
/// GUI thread only; nothing here throws.
namespace x11errors {

/// What losing a connection means for the process.
enum class OnLoss {
    /// The GUI cannot go on without the server: print "sayo: the X display was closed" and exit with status 1.
    Exit,
    /// Only a helper connection is gone: return to Xlib, whose per-display exit handler takes it from there.
    Survive,
};

/// Makes display one of Sayo's: its X errors outside any trap are dropped (a
/// window that vanished must not end Sayo). Installs the handlers on first use;
/// errors of other displays (Qt's own) still reach the handler there was before.
void adopt(_XDisplay* display, OnLoss onLoss);
/// Forgets display; call before closing it.
void release(_XDisplay* display);
/// Work to run when a lost connection is about to end the process (an empty function: none): it runs once, before
/// the exit, and must not use any X display. GUI thread.
void setBeforeExit(std::function<void()> work);

} // namespace x11errors

/// Records the X errors of the requests made on one display while it lives.
/// Traps nest: an error counts for every living trap of its display that was
/// set before the failing request. Works on any display, adopted or not.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(_XDisplay* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    /// Waits for the server (XSync) and returns the first error code of this trap's requests, 0 for none.
    int finish();

private:
    friend struct X11ErrorHandlers;

    _XDisplay* m_display;
    unsigned long m_firstSerial;
    int m_error = 0;
};

} // namespace sayo
