/*
 * Keeps a map from triggers to macros. While active, it installs a callback in the app's key hook
 * that forwards each typed key to onKey. onKey raises KeyPressed first, then looks up the possibly
 * changed key and raises MacroFired, but only if the monitor is still alive and active. A shared
 * flag, cleared in the destructor, tells callbacks that outlive the monitor to do nothing.
 */
#include "KeyMonitor.h"

#include "core/App.h"
#include "platform/Trace.h"

namespace sayo {

KeyMonitor::KeyMonitor(App& app)
    : m_app(app)
{
}

KeyMonitor::~KeyMonitor()
{
    *m_alive = false;
    // Stop unhooks from the app, so the desktop stops calling into a destroyed object.
    Stop();
}

void KeyMonitor::Stop()
{
    if (!m_active)
        return;
    m_active = false;
    // An empty function releases the app's single key monitor.
    m_app.hooks().setKeyMonitor({});
    m_app.trace(QStringLiteral("keymonitor stop"));
}

void KeyMonitor::Reset()
{
    m_macros.clear();
}

void KeyMonitor::setMacro(const QString& trigger, const QString& macro)
{
    if (trigger.isEmpty())
        return;
    if (macro.isEmpty()) {
        m_macros.erase(trigger);
        return;
    }
    QString& bound = m_macros[trigger];
    // Binding a trigger to the macro it already has changes nothing and writes no trace.
    if (bound == macro)
        return;
    bound = macro;
    m_app.trace(QStringLiteral("keymonitor trigger %1 %2").arg(Trace::quote(trigger), macro));
}

QString KeyMonitor::macro(const QString& trigger) const
{
    const auto it = m_macros.find(trigger);
    return it == m_macros.end() ? QString() : it->second;
}

void KeyMonitor::setActive(bool on)
{
    if (!on) {
        Stop();
        return;
    }
    if (m_active)
        return;
    m_active = true;
    // The weak pointer lets the hook drop keys once the monitor is gone, even if the hook itself
    // outlives it.
    m_app.hooks().setKeyMonitor([this, alive = std::weak_ptr<bool>(m_alive)](const QString& text) {
        if (const auto a = alive.lock(); a && *a)
            onKey(text);
    });
    m_app.trace(QStringLiteral("keymonitor start"));
}

void KeyMonitor::onKey(const QString& text)
{
    if (!m_active)
        return;
    // The weak pointer is copied before the handler runs, because the handler may destroy this
    // object and m_alive with it.
    const std::weak_ptr<bool> alive = m_alive;
    QString key = text;
    if (KeyPressed) {
        auto handler = KeyPressed; // the handler may replace itself
        handler(key);
    }
    // The key handler may have stopped or destroyed the monitor.
    const auto a = alive.lock();
    if (!a || !*a || !m_active || !MacroFired)
        return;
    const QString name = macro(key);
    if (name.isEmpty())
        return;
    // A copy is called, so a handler that replaces MacroFired does not destroy the function that
    // is running.
    auto handler = MacroFired;
    handler(name);
}

} // namespace sayo
