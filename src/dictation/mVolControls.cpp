/*
 * Gives slot-numbered access to mixer controls that are looked up once when a device opens.
 * OpenMixer fills the table from mixer::SlotTable; reads and writes go through controlOf and need
 * table.open, so they fail before OpenMixer and after CloseMixer.
 */
#include "mVolControls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sayo::mVolControls {

namespace {

const MixerControl* controlOf(const MixerTable& table, int slot)
{
    // A slot number outside the table yields null instead of indexing past the array.
    if (slot < 0 || slot >= static_cast<int>(table.controls.size()))
        return nullptr;
    const auto& c = table.controls[static_cast<size_t>(slot)];
    // An empty slot, whose control the device lacks, also yields null.
    return c ? &*c : nullptr;
}

} // namespace

bool OpenMixer(Mixer& mixer, MixerTable& table, int device)
{
    if (device < 0 || device >= mixer.deviceCount() || !mixer.open(device))
        return false;
    table.open = true;
    for (size_t slot = 0; slot < mixer::SlotTable.size(); ++slot) {
        const mixer::Slot& s = mixer::SlotTable[slot];
        table.controls[slot] = mixer.findControl(s.line, s.control);
    }
    return true;
}

void CloseMixer(Mixer& mixer, MixerTable& table)
{
    // close runs only on an open device, so a second CloseMixer does not close again.
    if (table.open)
        mixer.close();
    table.open = false;
}

bool GetMixerControl(Mixer& mixer, const MixerTable& table, int slot)
{
    const MixerControl* c = controlOf(table, slot);
    if (!c || !table.open)
        return false;
    const std::optional<long> raw = mixer.value(c->id);
    if (!raw)
        return false;
    if (c->maximum <= 100)
        return *raw != 0;
    // Example: maximum 65535, minimum 0 and raw 655 scale to about 0.9995, which rounds to 1 and
    // reads true.
    const double scaled = static_cast<double>(*raw) * 100.0 / static_cast<double>(c->maximum) - c->minimum;
    return std::lround(scaled) != 0;
}

bool SetMixerControl(Mixer& mixer, const MixerTable& table, const Trace& trace, int slot, long value)
{
    const MixerControl* c = controlOf(table, slot);
    if (!c || !table.open)
        return false;
    // True is -1 in the stored convention: its magnitude is what is meant.
    long v = std::labs(value);
    if (c->maximum > 100)
        v *= c->maximum / 100;
    v = std::max(std::min(v, c->maximum), c->minimum);
    if (!mixer.setValue(c->id, v)) {
        // The device the value was read from may have gone (headphones unplugged): nothing else is touched.
        trace(QStringLiteral("mixer set %1 %2 failed").arg(slot).arg(v));
        return false;
    }
    trace(QStringLiteral("mixer set %1 %2").arg(slot).arg(v));
    return true;
}

} // namespace sayo::mVolControls
