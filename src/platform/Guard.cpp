#include "Guard.h"

#include "Trace.h"

#include <exception>

namespace sayo {

namespace {
void report(const Trace* trace, const char* where, const QString& what) noexcept
{
    if (!trace || !trace->enabled())
        return;
    try {
        (*trace)(QStringLiteral("error %1: %2").arg(QString::fromLatin1(where), what));
    } catch (...) {
        // Nothing is left to tell it to.
    }
}
} // namespace

void runGuarded(const Trace* trace, const char* where, const std::function<void()>& handler) noexcept
{
    if (!handler)
        return;
    try {
        handler();
    } catch (const std::exception& e) {
        report(trace, where, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        report(trace, where, QStringLiteral("unknown exception"));
    }
}

} // namespace sayo
