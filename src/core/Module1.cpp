/*
 * Forwards tray icon requests to the app's notifier and returns whether they succeeded.
 */
#include "Module1.h"

#include "App.h"

namespace sayo::Module1 {

bool AddTrayIcon(App& app, const QString& tip)
{
    return app.notifier().addTrayIcon(tip);
}

bool RemoveTrayIcon(App& app)
{
    return app.notifier().removeTrayIcon();
}

} // namespace sayo::Module1
