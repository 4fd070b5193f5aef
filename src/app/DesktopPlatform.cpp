/*
 * Assembles the real desktop platform and the folders the program runs from. makeDesktopPlatform
 * connects to the X display first and gives up with nullptr if that fails, leaving the reason in
 * error; only then does it add the clock, the settings, the shell, the mixer and a silent speech
 * engine. desktopAppPaths picks the data folder and makes sure it exists.
 */
#include "DesktopPlatform.h"

#include "core/ShippedFiles.h"
#include "platform/PrivateFiles.h"
#include "platform/QuietSpeech.h"
#include "platform/linux/IniSettingsStore.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/PulseMixer.h"
#include "platform/linux/QtClock.h"
#include "platform/x11/X11Desktop.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace sayo {

std::unique_ptr<Platform> makeDesktopPlatform(QString* error)
{
    auto p = std::make_unique<Platform>();
    p->desktop = X11Desktop::connect(p->trace, error);
    if (!p->desktop)
        return nullptr;
    p->clock = std::make_unique<QtClock>();
    p->clock->setFailureTrace(&p->trace);
    p->settings = std::make_unique<IniSettingsStore>(
        IniSettingsStore::defaultConfigDir(), IniSettingsStore::defaultAutostartDir());
    // The shell's lambda keeps this raw pointer, so it only stays valid while the Platform still
    // owns its settings store.
    SettingsStore* settings = p->settings.get();
    // The desktop programs behind the classic program names can be chosen in section "PROGRAMS".
    p->shell = std::make_unique<LinuxShell>(
        [settings](const QString& key) { return settings->value(SettingsApp, QStringLiteral("PROGRAMS"), key); });
    p->mixer = std::make_unique<PulseMixer>();
    // Built after the clock because it takes the clock and the trace.
    p->engine = std::make_unique<QuietSpeechEngine>(*p->clock, p->trace, QStringLiteral("no speech engine chosen"));
    return p;
}

AppPaths desktopAppPaths()
{
    // SAYO_HOME wins when set and non-empty; otherwise the data folder is "sayo" under the user's
    // general data location.
    QString dataDir = qEnvironmentVariable("SAYO_HOME");
    if (dataDir.isEmpty())
        dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sayo");
    ensureOwnPrivateDir(dataDir);
    return AppPaths{QCoreApplication::applicationDirPath(), dataDir, QStringLiteral("sayo"), shippedDataDir()};
}

} // namespace sayo
