#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace sayo {

/// Per-user key/value store addressed by (application, section, key), plus
/// the start-on-boot entry. Values are strings. GUI thread only. Reads of a
/// store that cannot be read return nothing; writes that fail return false.
/// Nothing here throws or shows a message.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<QString> value(const QString& app, const QString& section, const QString& key) = 0;
    virtual bool setValue(const QString& app, const QString& section, const QString& key, const QString& value) = 0;

    /// Writes the entry named name that starts command at log-in.
    virtual bool addStartOnBoot(const QString& name, const QString& command) = 0;
    /// Removes it; false when there was none or it could not be removed.
    virtual bool removeStartOnBoot(const QString& name) = 0;
    /// The command of the entry, if there is one.
    virtual std::optional<QString> startOnBoot(const QString& name) = 0;

    /// At start, once this is the only Sayo running: makes the store of app private and removes what writes cut
    /// off in earlier runs left behind. Returns the names of the files removed.
    virtual QStringList tidy(const QString& app)
    {
        Q_UNUSED(app);
        return {};
    }
};

} // namespace sayo
