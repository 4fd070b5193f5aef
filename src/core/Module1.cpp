#include "Module1.h"

#include "App.h"

namespace sayo::Module1 {

bool AddTrayIcon(App& app, const QString& tip)
{
    return app.desktop().addTrayIcon(tip);
}

bool RemoveTrayIcon(App& app)
{
    return app.desktop().removeTrayIcon();
}

} // namespace sayo::Module1
