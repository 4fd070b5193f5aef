#pragma once

#include "platform/Mixer.h"
#include "platform/Trace.h"

#include <array>
#include <optional>

namespace sayo {

/// The mixer module's state: whether a device is open and the 14-slot control table (Mixer.h, mixer::SlotTable).
/// A slot whose line or control the device lacks stays empty. The dictation session owns one instance.
struct MixerTable {
    bool open = false;
    std::array<std::optional<MixerControl>, mixer::SlotTable.size()> controls{};
};

/// Access to the sound card's mixer by slot number. Call order: OpenMixer, then GetMixerControl / SetMixerControl,
/// then CloseMixer. GUI thread only; failures of the device are silent and nothing throws.
namespace mVolControls {

/// Opens device n and fills the control table slot by slot. False (and nothing opened, the table as it was) when n
/// is negative, not below the device count, or the device does not open.
bool OpenMixer(Mixer& mixer, MixerTable& table, int device);
/// Closes the device; the table keeps its descriptions until the next OpenMixer.
void CloseMixer(Mixer& mixer, MixerTable& table);
/// True when the slot's control currently reads non-zero (values of controls whose maximum is above 100 are scaled
/// to 0..100 first). An empty slot, a bad slot number or a closed mixer read false.
bool GetMixerControl(Mixer& mixer, const MixerTable& table, int slot);
/// Writes |value| to the slot's control (scaled by maximum / 100 when the maximum is above 100, then clamped to the
/// control's range) and traces `mixer set SLOT VALUE` with the value written. False when nothing was written; when
/// the device refused (the output read at OpenMixer has gone), traces `mixer set SLOT VALUE failed`.
bool SetMixerControl(Mixer& mixer, const MixerTable& table, const Trace& trace, int slot, long value);

} // namespace mVolControls
} // namespace sayo
