/*
 * Builds a SimPlatform. Each backend is created, a typed pointer to it is kept for tests, and
 * ownership then moves into the Platform, which holds the object for as long as the SimPlatform
 * exists. The clock must not be null: it is dereferenced at once and shared with the scripted or
 * quiet engine.
 */
#include "SimPlatform.h"

#include "MemoryMixer.h"
#include "MemorySettingsStore.h"
#include "MemoryShell.h"
#include "ScriptedSpeechEngine.h"
#include "SimDesktop.h"
#include "platform/QuietSpeech.h"

namespace sayo {

std::unique_ptr<SimPlatform> makeSimPlatform(std::unique_ptr<Clock> clock, bool scriptedEngine)
{
    auto sim = std::make_unique<SimPlatform>();
    Platform& p = sim->platform;
    p.clock = std::move(clock);
    // The clock gets the trace before any backend is built.
    p.clock->setFailureTrace(&p.trace);

    auto settings = std::make_unique<MemorySettingsStore>();
    sim->settings = settings.get();
    p.settings = std::move(settings);

    auto desktop = std::make_unique<SimDesktop>(p.trace);
    sim->desktop = desktop.get();
    p.desktop = std::move(desktop);

    auto shell = std::make_unique<MemoryShell>(p.trace);
    sim->shell = shell.get();
    p.shell = std::move(shell);

    auto mixer = std::make_unique<MemoryMixer>();
    sim->mixer = mixer.get();
    p.mixer = std::move(mixer);

    if (scriptedEngine) {
        auto engine = std::make_unique<ScriptedSpeechEngine>(*p.clock, p.trace);
        sim->engine = engine.get();
        p.engine = std::move(engine);
    } else {
        // Here sim->engine stays null; the quiet engine gets the given reason text.
        p.engine = std::make_unique<QuietSpeechEngine>(*p.clock, p.trace, QStringLiteral("no speech engine"));
    }
    return sim;
}

} // namespace sayo
