/*
 * Simulates a mixer in memory. Each row of mixer::SlotTable gets control id 100 + slot. Values of
 * the speakers line are kept per output in m_outputs; values of all other lines are kept in
 * m_values, which every output shares. The Mixer interface calls (findControl, value, setValue)
 * work only while the mixer is open, and they reach the speakers values of the output captured by
 * open(). The test helpers slotValue and setSlotValue use the current default output and ignore
 * whether the mixer is open.
 */
#include "MemoryMixer.h"

#include <algorithm>

namespace sayo {

namespace {

long maximumOf(int controlType)
{
    // Mute controls range from 0 to 1; every other control type ranges from 0 to 65535.
    return controlType == mixer::Mute ? 1 : 65535;
}

bool validSlot(int slot)
{
    return slot >= 0 && slot < static_cast<int>(mixer::SlotTable.size());
}

const mixer::Slot& slotOf(int slot)
{
    return mixer::SlotTable[static_cast<size_t>(slot)];
}

bool isSpeakersSlot(int slot)
{
    return validSlot(slot) && slotOf(slot).line == mixer::DstSpeakers;
}

} // namespace

MemoryMixer::MemoryMixer()
{
    for (int slot = 0; slot < static_cast<int>(mixer::SlotTable.size()); ++slot) {
        if (!isSpeakersSlot(slot))
            m_values[controlId(slot)] = 0;
    }
    addOutput(FirstOutput);
}

bool MemoryMixer::open(int device)
{
    m_open = device >= 0 && device < m_devices;
    // The default output is captured even when the device number is out of range and the open
    // fails.
    m_opened = m_default;
    return m_open;
}

std::optional<MixerControl> MemoryMixer::findControl(int lineType, int controlType)
{
    if (!m_open || m_missingLines.count(lineType))
        return std::nullopt;
    for (int slot = 0; slot < static_cast<int>(mixer::SlotTable.size()); ++slot) {
        const auto& s = slotOf(slot);
        // valueOf() returns null for speakers controls when the captured output has since been
        // removed, so those controls are then not found.
        if (s.line == lineType && s.control == controlType && valueOf(controlId(slot), m_opened))
            return MixerControl{controlId(slot), controlType, 0, maximumOf(controlType)};
    }
    return std::nullopt;
}

long* MemoryMixer::valueOf(int id, const std::string& output)
{
    // An id below 100 gives a negative slot, and validSlot() rejects it.
    const int slot = id - 100;
    if (!validSlot(slot))
        return nullptr;
    // at() finds the id because the constructor puts every non-speakers slot into m_values, and
    // addOutput() gives each output every speakers id.
    if (!isSpeakersSlot(slot))
        return &m_values.at(id);
    const auto found = m_outputs.find(output);
    return found == m_outputs.end() ? nullptr : &found->second.at(id);
}

std::optional<long> MemoryMixer::value(int id)
{
    const long* v = m_open ? valueOf(id, m_opened) : nullptr;
    if (!v)
        return std::nullopt;
    return *v;
}

bool MemoryMixer::setValue(int id, long value)
{
    // The value is clamped to the control's range before it is stored: 70000 becomes 65535 on a
    // volume control, and 5 becomes 1 on a mute control.
    long* v = m_open ? valueOf(id, m_opened) : nullptr;
    if (!v)
        return false;
    *v = std::clamp(value, 0L, maximumOf(slotOf(id - 100).control));
    return true;
}

std::optional<long> MemoryMixer::slotValue(int slot) const
{
    if (!validSlot(slot) || m_missingLines.count(slotOf(slot).line))
        return std::nullopt;
    if (isSpeakersSlot(slot))
        return outputValue(m_default, slot);
    return m_values.at(controlId(slot));
}

void MemoryMixer::setSlotValue(int slot, long value)
{
    // Unlike setValue(), this stores the value unclamped. It also ignores removed lines and
    // whether the mixer is open.
    if (long* v = validSlot(slot) ? valueOf(controlId(slot), m_default) : nullptr)
        *v = value;
}

void MemoryMixer::addOutput(const std::string& name)
{
    if (m_outputs.count(name))
        return;
    auto& values = m_outputs[name];
    for (int slot = 0; slot < static_cast<int>(mixer::SlotTable.size()); ++slot) {
        if (isSpeakersSlot(slot))
            values[controlId(slot)] = 0;
    }
}

void MemoryMixer::removeOutput(const std::string& name)
{
    m_outputs.erase(name);
    // When the last output is removed, m_default keeps the removed name, and speakers slots then
    // read as absent.
    if (m_default == name && !m_outputs.empty())
        m_default = m_outputs.begin()->first;
}

void MemoryMixer::setDefaultOutput(const std::string& name)
{
    if (m_outputs.count(name))
        m_default = name;
}

std::optional<long> MemoryMixer::outputValue(const std::string& output, int slot) const
{
    const auto found = m_outputs.find(output);
    // A speakers slot reads as absent when the whole speakers line was removed, even if the output
    // still exists.
    if (!isSpeakersSlot(slot) || found == m_outputs.end() || m_missingLines.count(mixer::DstSpeakers))
        return std::nullopt;
    return found->second.at(controlId(slot));
}

} // namespace sayo
