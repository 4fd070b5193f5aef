#include "MemoryMixer.h"

#include <algorithm>

namespace sayo {

namespace {
long maximumOf(int controlType)
{
    return controlType == mixer::Mute ? 1 : 65535;
}
} // namespace

MemoryMixer::MemoryMixer()
{
    for (int slot = 0; slot < static_cast<int>(mixer::SlotTable.size()); ++slot)
        m_values[controlId(slot)] = 0;
}

bool MemoryMixer::open(int device)
{
    m_open = device >= 0 && device < m_devices;
    return m_open;
}

std::optional<MixerControl> MemoryMixer::findControl(int lineType, int controlType)
{
    if (!m_open || m_missingLines.count(lineType))
        return std::nullopt;
    for (int slot = 0; slot < static_cast<int>(mixer::SlotTable.size()); ++slot) {
        const auto& s = mixer::SlotTable[static_cast<size_t>(slot)];
        if (s.line == lineType && s.control == controlType)
            return MixerControl{controlId(slot), controlType, 0, maximumOf(controlType)};
    }
    return std::nullopt;
}

std::optional<long> MemoryMixer::value(int id)
{
    const auto it = m_values.find(id);
    if (!m_open || it == m_values.end())
        return std::nullopt;
    return it->second;
}

bool MemoryMixer::setValue(int id, long value)
{
    const auto it = m_values.find(id);
    if (!m_open || it == m_values.end())
        return false;
    const int slot = id - 100;
    it->second = std::clamp(value, 0L, maximumOf(mixer::SlotTable[static_cast<size_t>(slot)].control));
    return true;
}

std::optional<long> MemoryMixer::slotValue(int slot) const
{
    if (slot < 0 || slot >= static_cast<int>(mixer::SlotTable.size())
        || m_missingLines.count(mixer::SlotTable[static_cast<size_t>(slot)].line))
        return std::nullopt;
    return m_values.at(controlId(slot));
}

void MemoryMixer::setSlotValue(int slot, long value)
{
    if (slot >= 0 && slot < static_cast<int>(mixer::SlotTable.size()))
        m_values[controlId(slot)] = value;
}

} // namespace sayo
