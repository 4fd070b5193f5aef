#pragma once

#include "platform/Mixer.h"

#include <map>
#include <set>
#include <string>

namespace sayo {

/// A sound card in memory: every line of the slot table with a volume
/// control (0..65535) and a mute control (0..1), unless a test removes a line.
///
/// The speakers line has one or more outputs (named; "speakers" at first),
/// one of which is the default, as a sound server has sinks. open() fixes the
/// output that is the default at that moment: the speakers controls of the
/// open mixer stay on it until close, and fail once it is removed.
class MemoryMixer : public Mixer {
public:
    static constexpr const char* FirstOutput = "speakers";

    MemoryMixer();

    void removeLine(int lineType) { m_missingLines.insert(lineType); }
    void setDeviceCount(int n) { m_devices = n; }
    /// The raw value of the control of slot (for checks); speakers slots read
    /// the default output. nullopt if absent.
    std::optional<long> slotValue(int slot) const;
    /// Sets a slot's raw value; speakers slots write the default output.
    void setSlotValue(int slot, long value);

    /// Adds an output of the speakers line (volume 0, not muted) unless it exists.
    void addOutput(const std::string& name);
    /// Removes an output; the default moves to another output when it was the default.
    void removeOutput(const std::string& name);
    /// Makes an existing output the default (an unknown name is ignored).
    void setDefaultOutput(const std::string& name);
    /// The raw value of a speakers slot (0 or 7) of one output; nullopt if absent.
    std::optional<long> outputValue(const std::string& output, int slot) const;

    int deviceCount() override { return m_devices; }
    bool open(int device) override;
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    std::optional<MixerControl> findControl(int lineType, int controlType) override;
    std::optional<long> value(int controlId) override;
    bool setValue(int controlId, long value) override;

private:
    static int controlId(int slot) { return 100 + slot; }
    /// Where a control's value lives on output; null when absent.
    long* valueOf(int id, const std::string& output);

    int m_devices = 1;
    bool m_open = false;
    std::set<int> m_missingLines;
    std::map<int, long> m_values;                         // control id -> value, lines other than the speakers
    std::map<std::string, std::map<int, long>> m_outputs; // output -> speakers control id -> value
    std::string m_default = FirstOutput;
    std::string m_opened; // the output fixed by open()
};

} // namespace sayo
