#pragma once

#include "platform/Mixer.h"

#include <map>
#include <set>

namespace sayo {

/// A sound card in memory: every line of the slot table with a volume
/// control (0..65535) and a mute control (0..1), unless a test removes a line.
class MemoryMixer : public Mixer {
public:
    MemoryMixer();

    void removeLine(int lineType) { m_missingLines.insert(lineType); }
    void setDeviceCount(int n) { m_devices = n; }
    /// The raw value of the control of slot (for checks); nullopt if absent.
    std::optional<long> slotValue(int slot) const;
    void setSlotValue(int slot, long value);

    int deviceCount() override { return m_devices; }
    bool open(int device) override;
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    std::optional<MixerControl> findControl(int lineType, int controlType) override;
    std::optional<long> value(int controlId) override;
    bool setValue(int controlId, long value) override;

private:
    static int controlId(int slot) { return 100 + slot; }

    int m_devices = 1;
    bool m_open = false;
    std::set<int> m_missingLines;
    std::map<int, long> m_values; // control id -> value
};

} // namespace sayo
