#pragma once

#include <QString>

#include <functional>
#include <utility>

namespace sayo {

class Trace;

/// Runs one entry point from the event loop: a timer tick, posted work, an engine or desktop event, a menu
/// action, a window event. Sayo's handlers ignore a failure and go on: an exception ends only this handler,
/// is written to the trace as `error WHERE: WHAT` (seen with SAYO_DEBUG), and goes no further. This is the one
/// place that catches; code below the entry points lets failures travel up to it. Any thread; trace may be
/// null (nothing is written).
void runGuarded(const Trace* trace, const char* where, const std::function<void()>& handler) noexcept;

/// The same for the body of a worker thread (or one piece of its work), which must not write the trace itself:
/// the failure line `error WHERE: WHAT` goes to report, called on the worker thread (it posts the line to where it
/// is traced); report may be empty. A failure on a worker thread thus ends its body, never the process.
void runGuardedWorker(
    const std::function<void(const QString&)>& report, const char* where, const std::function<void()>& body) noexcept;

/// How a backend raises one of Sayo's handlers (an event, a hook, a hot key): only when one is set, and through a
/// copy, so the handler may replace or remove itself while it runs. A failure travels up to the entry point that
/// caused the call.
template <typename Handler, typename... Args> void callHandler(const Handler& handler, Args&&... args)
{
    if (!handler)
        return;
    const Handler copy = handler;
    copy(std::forward<Args>(args)...);
}

} // namespace sayo
