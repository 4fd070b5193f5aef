#pragma once

#include "platform/KeyOutput.h"
#include "platform/Trace.h"

#include <QString>

namespace sayo {

/// Traces `sendkeys "SEQ"` (Trace::quote), then injects the events into the foreground window and waits until they
/// are processed (KeyOutput::waitForInputProcessed). A malformed sequence sends no key at all and returns false.
///
/// Keys go to whatever window is in front; a caller that needs a particular window brings it forward first.
/// Returns false also when the desktop refused an event; the remaining events are still injected so that no key
/// is left held. GUI thread only; never throws.
bool SendKeySequence(KeyOutput& out, Trace& trace, const QString& keys);

} // namespace sayo
