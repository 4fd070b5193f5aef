#pragma once

#include "platform/KeyOutput.h"
#include "platform/Trace.h"

#include <QString>

#include <functional>

namespace sayo {

/// Keeps the keys of one operation (a delivery, a probe, a correction: many key sequences) on the window they are
/// for. Each sequence sent with the guard goes out only when, right before its first key, the user holds no modifier
/// and the window is still in front; the first sequence that finds otherwise aborts the whole operation, and every
/// later sequence of it sends nothing. So a window that came to the front in the middle, or a held Ctrl that would
/// turn Backspace into Ctrl+Backspace, gets no key at all; the operation's caller sees aborted() and leaves its
/// own state as if nothing had been sent after that point.
///
/// Operations nest: the outermost Operation clears the previous abort and sets the check; inner ones share both.
/// GUI thread only; nothing throws.
class KeyGuard {
public:
    enum class Abort { None, ModifierHeld, ForegroundChanged };

    /// One operation's scope. inFront tells whether the operation's window is in front now; it is called right
    /// before the first key of each sequence and must not run the event loop.
    class Operation {
    public:
        Operation(KeyGuard& guard, std::function<bool()> inFront);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        KeyGuard& m_guard;
    };

    bool aborted() const { return m_abort != Abort::None; }
    Abort abort() const { return m_abort; }
    /// "modifier held", "foreground changed"; "" when not aborted.
    static QString reason(Abort abort);

private:
    friend bool SendKeySequence(KeyOutput&, Trace&, const QString&, KeyGuard*);
    friend class Operation;

    Abort m_abort = Abort::None;
    int m_depth = 0;
    std::function<bool()> m_inFront;
};

/// Traces `sendkeys "SEQ"` (Trace::quote), waits for the user to let go of the modifiers
/// (KeyOutput::waitForModifiersReleased), checks the guard's window is in front, then injects the events and waits
/// until they are processed (KeyOutput::waitForInputProcessed). A malformed sequence sends no key at all and returns
/// false.
///
/// Nothing is sent, the line `keys aborted "SEQ": REASON` is traced and false returned when a modifier is still held
/// after the wait, or the guard's window is no longer in front, or the guard's operation was aborted earlier; the
/// first two abort the guard's operation. Without a guard the keys go to whatever window is in front (voice
/// commands); the modifier rule still holds.
///
/// Returns false also when the desktop refused an event; the remaining events are still injected so that no key
/// is left held. GUI thread only; never throws.
bool SendKeySequence(KeyOutput& out, Trace& trace, const QString& keys, KeyGuard* guard = nullptr);

} // namespace sayo
