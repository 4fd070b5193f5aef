#pragma once

#include "Clock.h"
#include "DesktopRoles.h"
#include "Mixer.h"
#include "SettingsStore.h"
#include "Shell.h"
#include "SpeechEngine.h"
#include "Trace.h"

#include <memory>

namespace sayo {

/// The set of backends a running Sayo uses. Every member is present once
/// the platform is built. The engine is a QuietSpeechEngine until the program
/// chooses its own (before the App starts); an engine without a voice or
/// microphone hands out quiet objects, so Sayo runs on without speech.
struct Platform {
    Trace trace;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<SettingsStore> settings;
    /// The desktop backend, which owns the desktop roles.
    std::unique_ptr<DesktopRoles> desktop;
    std::unique_ptr<Shell> shell;
    std::unique_ptr<Mixer> mixer;
    std::unique_ptr<SpeechEngine> engine;
};

} // namespace sayo
