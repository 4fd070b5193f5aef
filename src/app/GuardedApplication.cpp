/*
 * Counts nested event deliveries and routes each through runGuarded, reporting failures to the
 * trace.
 */
#include "GuardedApplication.h"

#include "platform/Guard.h"

#include <QScopeGuard>

namespace sayo {

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    ++m_depth;
    // Decrements on every exit path, so eventDepth stays balanced.
    const auto leave = qScopeGuard([this] { --m_depth; });
    runGuarded(m_failures, "event", [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace sayo
