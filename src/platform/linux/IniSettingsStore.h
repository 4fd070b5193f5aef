#pragma once

#include "platform/SettingsStore.h"

#include <QString>
#include <QStringList>

namespace sayo {

/// The settings store as INI files: application "SAYO" lives in
/// configDir/SAYO.ini, sections are [GROUPS], keys and sections match without
/// regard to case (as the Windows registry does) and keep the case first written.
/// Values round-trip exactly: blanks at either end, quotes, "=", ";", line
/// breaks and any Unicode text. The file is read on every access (nothing is
/// cached) and rewritten through a temporary file and a rename; the folder is
/// 0700 and the files 0600 whatever the umask. A line that is
/// not UTF-8 text (or holds a NUL) is left out and the other lines still count;
/// an unreasonably large file reads as empty. Before the next write such a file
/// is kept as "<app>.ini.bad.N" (the first free N; an earlier one is never
/// overwritten), and the good lines are written back with the new value.
///
/// The start-on-boot entry is an XDG autostart file autostartDir/<name>.desktop.
/// GUI thread only; nothing throws.
class IniSettingsStore : public SettingsStore {
public:
    IniSettingsStore(QString configDir, QString autostartDir);

    std::optional<QString> value(const QString& app, const QString& section, const QString& key) override;
    bool setValue(const QString& app, const QString& section, const QString& key, const QString& value) override;

    /// Writes a valid autostart entry whose Exec line runs command (a program
    /// path, quoted so that blanks and special characters stay one argument).
    /// False for a name that is not a plain file name or when writing fails.
    bool addStartOnBoot(const QString& name, const QString& command) override;
    bool removeStartOnBoot(const QString& name) override;
    /// The program path of the entry's Exec line, unquoted.
    std::optional<QString> startOnBoot(const QString& name) override;

    /// Makes the config folder 0700 (even when it existed) and app's INI file 0600, and removes the temporaries of
    /// rewrites of it that were cut off.
    QStringList tidy(const QString& app) override;

    QString configDir() const { return m_configDir; }
    QString autostartDir() const { return m_autostartDir; }

    /// $SAYO_CONFIG_HOME, else $XDG_CONFIG_HOME/sayo, else ~/.config/sayo.
    static QString defaultConfigDir();
    /// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
    static QString defaultAutostartDir();
    /// Creates dir and any missing parents with mode 0700; true when it exists.
    static bool ensurePrivateDir(const QString& dir);
    /// True for a name usable as one file name: not empty, no "/" or NUL,
    /// not "." or "..".
    static bool isPlainFileName(const QString& name);

    /// The Exec value for command, quoted per the Desktop Entry rules and
    /// escaped as a key-file string.
    static QString desktopExecValue(const QString& command);
    /// The reverse: the arguments of an Exec value; nullopt when malformed.
    static std::optional<QStringList> parseDesktopExec(const QString& execValue);

private:
    QString iniPath(const QString& app) const;
    QString desktopPath(const QString& name) const;

    QString m_configDir;
    QString m_autostartDir;
};

} // namespace sayo
