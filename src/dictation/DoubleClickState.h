#pragma once

#include "platform/Clock.h"
#include "platform/Types.h"
#include "text/GhostDocument.h"

#include <memory>

namespace sayo {

/// The state of double-click correction, one instance in the dictation session (DictationSession::doubleClick).
/// The located phrase's position is DictationSession::clicked. GUI thread only.
struct DoubleClickState {
    /// Left-button presses seen within the current double-click interval.
    int ClickCount = 0;
    /// Where the last counted press was (a second press farther away starts a new count).
    Point lastPress;
    /// Resets ClickCount when the double-click time has passed; made by StartDoubleClickHook.
    std::unique_ptr<Timer> tmrDBlClick;
    /// 100 ms after a double-click in the target: locate the clicked phrase.
    std::unique_ptr<Timer> tmrCallMouseHook;
    /// Set while the global mouse hook is installed; the hook holds only a weak reference to it.
    std::shared_ptr<bool> hook;
    /// The located phrase is the dictation's first (no separating space is typed before it).
    bool FirstPhrase = false;
    /// Line breaks at the edges of the phrase being corrected, from the correction window's first box.
    PhraseBoundaryFlags boundary;
};

} // namespace sayo
