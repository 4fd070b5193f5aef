/*
 * Declares a SettingsStore that lives only in memory, so each instance starts empty and keeps
 * nothing after it is destroyed.
 */
#pragma once

#include "platform/SettingsStore.h"

#include <map>
#include <tuple>

namespace sayo {

/// Settings kept in memory, for tests and scenarios.
class MemorySettingsStore : public SettingsStore {
public:
    std::optional<QString> value(const QString& app, const QString& section, const QString& key) override;
    bool setValue(const QString& app, const QString& section, const QString& key, const QString& value) override;
    bool addStartOnBoot(const QString& name, const QString& command) override;
    bool removeStartOnBoot(const QString& name) override;
    std::optional<QString> startOnBoot(const QString& name) override;

private:
    // Keys are compared as tuples, app first, then section, then key, with QString's
    // case-sensitive ordering. So "Key" and "key" are two separate settings.
    std::map<std::tuple<QString, QString, QString>, QString> m_values;
    std::map<QString, QString> m_startOnBoot;
};

} // namespace sayo
