/*
 * Both entry points lead to guarded(), which runs the body, catches any exception and turns it
 * into an "error WHERE: WHAT" line for a reporting function. runGuarded builds that function from
 * the trace only when a trace is given and enabled; runGuardedWorker takes it from its caller. An
 * empty reporter drops the line, so the failure only ends the body.
 */
#include "Guard.h"

#include "Trace.h"

#include <exception>

namespace sayo {

namespace {
void report(const std::function<void(const QString&)>& tell, const char* where, const QString& what) noexcept
{
    if (!tell)
        return;
    // The reporting function may throw in turn; catching everything here keeps report() noexcept,
    // so nothing escapes the guards.
    try {
        tell(QStringLiteral("error %1: %2").arg(QString::fromLatin1(where), what));
    } catch (...) {
        // Nothing is left to tell it to.
    }
}

void guarded(const std::function<void(const QString&)>& tell, const char* where, const std::function<void()>& body)
{
    if (!body)
        return;
    try {
        body();
    } catch (const std::exception& e) {
        // A standard exception's what() is read as local 8-bit text; anything else is reported
        // only as "unknown exception".
        report(tell, where, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        report(tell, where, QStringLiteral("unknown exception"));
    }
}
} // namespace

void runGuarded(const Trace* trace, const char* where, const std::function<void()>& handler) noexcept
{
    if (!trace || !trace->enabled()) {
        guarded({}, where, handler);
        return;
    }
    guarded([trace](const QString& line) { (*trace)(line); }, where, handler);
}

void runGuardedWorker(
    const std::function<void(const QString&)>& report, const char* where, const std::function<void()>& body) noexcept
{
    guarded(report, where, body);
}

} // namespace sayo
