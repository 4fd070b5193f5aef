#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace sayo {

class App;

/// Read as I Type's keyboard monitor: hears every key the user types anywhere on the desktop (the keys still reach
/// the program in front), reports each one as a key event and raises a macro event when the key is a registered
/// trigger.
///
/// Key texts are those of the desktop's key monitor: one character for a key that types one, as the keyboard layout
/// gives it with the modifiers held (Shift+1 on a US layout is "!"), or a name in braces such as "{Backspace}",
/// "{Enter}", "{Tab}", "{Left}". A trigger is one key's text.
///
/// Order for a trigger key: the key event comes first, then the macro event. A listener then hears the key as part
/// of what it ends: the full stop ends the sentence that is spoken ("Hello there." with its falling tone), and the
/// space that ends a word leaves nothing behind to glue itself to the next word.
///
/// Call order: Reset, then setMacro for each trigger, then setActive(true); Stop ends monitoring (triggers stay until
/// the next Reset). The desktop has one key monitor: an active KeyMonitor takes it over. Stop, Reset and each
/// trigger are traced (`keymonitor stop`, `keymonitor start`, `keymonitor trigger "KEY" MACRO`) when they change
/// something. GUI thread only; the handlers run on it and may stop or destroy the monitor. Nothing throws from the
/// desktop side: where the desktop cannot hook keys, the monitor stays silent.
class KeyMonitor {
public:
    explicit KeyMonitor(App& app);
    /// Stops monitoring.
    ~KeyMonitor();
    KeyMonitor(const KeyMonitor&) = delete;
    KeyMonitor& operator=(const KeyMonitor&) = delete;

    /// Stops hearing keys; harmless when stopped.
    void Stop();
    /// Forgets every trigger.
    void Reset();
    /// Binds trigger (one key's text) to macro; an empty macro removes the trigger.
    void setMacro(const QString& trigger, const QString& macro);
    /// The macro bound to trigger, or "".
    QString macro(const QString& trigger) const;
    /// true starts hearing keys (same as before when running); false is Stop.
    void setActive(bool on);
    bool active() const { return m_active; }

    /// Each key typed: its text, which the handler may change; the changed text is matched against the triggers.
    std::function<void(QString& key)> KeyPressed;
    /// A trigger was typed: the macro's name, right after the key event.
    std::function<void(const QString& macro)> MacroFired;

private:
    void onKey(const QString& text);

    App& m_app;
    std::map<QString, QString> m_macros;
    bool m_active = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // a handler may destroy the monitor
};

} // namespace sayo
