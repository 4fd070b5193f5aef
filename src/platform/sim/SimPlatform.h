#pragma once

#include "platform/Platform.h"

#include <memory>

namespace sayo {

class SimDesktop;
class MemoryShell;
class MemorySettingsStore;
class MemoryMixer;
class ScriptedSpeechEngine;

/// The simulated platform: a Platform whose backends are the in-memory
/// desktop, shell, settings and mixer and, when asked for, the scripted
/// speech engine (else a quiet one). Typed pointers let tests and the
/// scenario runner drive them.
struct SimPlatform {
    Platform platform;
    SimDesktop* desktop = nullptr;
    MemoryShell* shell = nullptr;
    MemorySettingsStore* settings = nullptr;
    MemoryMixer* mixer = nullptr;
    ScriptedSpeechEngine* engine = nullptr; // null without the scripted engine
};

/// Builds it around clock (a ManualClock for tests, the Qt clock for a run).
std::unique_ptr<SimPlatform> makeSimPlatform(std::unique_ptr<Clock> clock, bool scriptedEngine);

} // namespace sayo
