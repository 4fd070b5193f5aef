#include "GuardedApplication.h"

#include "platform/Guard.h"

namespace sayo {

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    runGuarded(m_failures, "event", [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace sayo
