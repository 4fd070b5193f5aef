/*
 * Keeps settings in a map keyed by (app, section, key) and start-on-boot commands in a map keyed
 * by name. Writes always succeed and overwrite any earlier value; reads of an unknown key give
 * nullopt.
 */
#include "MemorySettingsStore.h"

namespace sayo {

std::optional<QString> MemorySettingsStore::value(const QString& app, const QString& section, const QString& key)
{
    const auto it = m_values.find({app, section, key});
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

bool MemorySettingsStore::setValue(const QString& app, const QString& section, const QString& key, const QString& value)
{
    // Overwrites any earlier value under the same three parts.
    m_values[{app, section, key}] = value;
    return true;
}

bool MemorySettingsStore::addStartOnBoot(const QString& name, const QString& command)
{
    m_startOnBoot[name] = command;
    return true;
}

bool MemorySettingsStore::removeStartOnBoot(const QString& name)
{
    // False when no command was registered under name.
    return m_startOnBoot.erase(name) > 0;
}

std::optional<QString> MemorySettingsStore::startOnBoot(const QString& name)
{
    const auto it = m_startOnBoot.find(name);
    if (it == m_startOnBoot.end())
        return std::nullopt;
    return it->second;
}

} // namespace sayo
