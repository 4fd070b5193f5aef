/*
 * Builds the start-on-boot command from the program folder and name, adding a slash only when
 * missing, and hands adding and removing to the platform settings.
 */
#include "RegStuff.h"

#include "App.h"

namespace sayo::RegStuff {

QString RunKeyCommand(const QString& programDir, const QString& name)
{
    QString folder = programDir;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + name;
}

void AddToRunKey(App& app, const QString& name)
{
    app.platform.settings->addStartOnBoot(name, RunKeyCommand(app.paths.programDir, name));
}

void RemoveFromRunKey(App& app, const QString& name)
{
    app.platform.settings->removeStartOnBoot(name);
}

} // namespace sayo::RegStuff
