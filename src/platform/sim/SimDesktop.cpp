/*
 * Simulates the desktop the program acts on in tests. One SimState holds the windows, foreground
 * window, clipboard, hot keys and the handlers the program installs, and the constructor points
 * each platform interface pointer at a member built on that state. Test calls play the user: typed
 * text and key events go to the foreground window's editor unless the keyboard is blocked, and
 * each key is still reported to the key monitor handler. Checks read editor text, caret and
 * selection, and get empty text or zero for windows without an editor.
 */
#include "SimDesktop.h"

#include "platform/Guard.h"
#include "platform/VirtualKeys.h"
#include "platform/sim/UsKeyboardLayout.h"

namespace sayo {
namespace {

// What the key monitor reports for one typed character (a surrogate pair is one).
QString monitorName(const QString& c)
{
    // A surrogate pair is reported as it is. Of single characters, only newline and carriage
    // return (both Enter), backspace and tab get braced names.
    if (c.size() != 1)
        return c;
    switch (c[0].unicode()) {
    case '\n':
    case '\r': return QStringLiteral("{Enter}");
    case '\b': return QStringLiteral("{Backspace}");
    case '\t': return QStringLiteral("{Tab}");
    default: return c;
    }
}

constexpr int VkF1 = 112;
constexpr int VkF24 = 135;

// What the key monitor reports for a key that types no character, by the names the desktop's monitor uses.
QString monitorKeyName(int vk)
{
    switch (vk) {
    case vk::Back: return QStringLiteral("{Backspace}");
    case vk::Return: return QStringLiteral("{Enter}");
    case vk::Tab: return QStringLiteral("{Tab}");
    case vk::Delete: return QStringLiteral("{Delete}");
    case vk::Insert: return QStringLiteral("{Insert}");
    case vk::Left: return QStringLiteral("{Left}");
    case vk::Right: return QStringLiteral("{Right}");
    case vk::Up: return QStringLiteral("{Up}");
    case vk::Down: return QStringLiteral("{Down}");
    case vk::Home: return QStringLiteral("{Home}");
    case vk::End: return QStringLiteral("{End}");
    case vk::Prior: return QStringLiteral("{PageUp}");
    case vk::Next: return QStringLiteral("{PageDown}");
    case vk::Escape: return QStringLiteral("{Escape}");
    default:
        // F-keys are named by their offset: VkF1 gives {F1} and VkF24 gives {F24}.
        if (vk >= VkF1 && vk <= VkF24)
            return QStringLiteral("{F%1}").arg(vk - VkF1 + 1);
        // An empty name means the key is not reported to the monitor.
        return {};
    }
}

bool isModifier(int key)
{
    return key == vk::Shift || key == vk::Control || key == vk::Menu;
}

} // namespace

SimDesktop::SimDesktop(Trace& trace)
    : m_state(trace)
    , m_notifier(trace, QtNotifier::Mode::Scripted)
{
    windows = &m_windows;
    keys = &m_keys;
    clipboard = &m_clipboard;
    hotKeys = &m_hotKeys;
    keyLock = &m_keyLock;
    hooks = &m_hooks;
    dialogs = &m_dialogs;
    drives = &m_drives;
    notifier = &m_notifier;
}

SimDesktop::~SimDesktop() = default;

// ---- What the user does ----

void SimDesktop::addWindow(WindowId id, const WindowSpec& spec)
{
    // Window id 0 is never added. Re-adding an existing id replaces the window and builds a new
    // editor from spec.text.
    if (id == 0)
        return;
    SimState::Window window;
    window.spec = spec;
    if (spec.editor)
        window.editor = std::make_unique<SimEditor>(spec.text);
    m_state.windows[id] = std::move(window);
    m_state.raise(id);
}

void SimDesktop::focus(WindowId id)
{
    if (m_state.find(id))
        m_state.activate(id);
}

bool SimDesktop::pressHotKey(int modifiers, int vk)
{
    // Nothing is delivered when the keyboard is blocked or no handler is installed. The first
    // matching registration in m_state.hotKeys' order gets the call.
    if (keyboardBlocked() || !m_state.hotKeyHandler)
        return false;
    for (const auto& [id, key] : m_state.hotKeys) {
        if (key == SimState::HotKey{modifiers, vk}) {
            callHandler(m_state.hotKeyHandler, id);
            return true;
        }
    }
    return false;
}

void SimDesktop::userType(const QString& text)
{
    for (qsizetype i = 0; i < text.size();) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const QString c = text.mid(i, pair ? 2 : 1);
        i += c.size();
        // A blocked keyboard keeps the character from the editor, but the key monitor still hears
        // it.
        if (!keyboardBlocked())
            deliverUserKey(c);
        callHandler(m_state.keyMonitor, monitorName(c));
    }
}

void SimDesktop::userKeys(const std::vector<KeyEvent>& events)
{
    // Shift, Control and Menu states are tracked through the event list, starting released, and
    // releases of other keys are skipped.
    SimEditor::Modifiers mods;
    for (const KeyEvent& e : events) {
        if (isModifier(e.vk)) {
            bool& held = e.vk == vk::Shift ? mods.shift : (e.vk == vk::Control ? mods.ctrl : mods.alt);
            held = e.down;
            continue;
        }
        if (!e.down)
            continue;
        if (!keyboardBlocked())
            deliverUserKeyDown(e.vk, mods);
        // The character comes from the US layout using the Shift state. Keys that type nothing get
        // their monitor name, and unknown keys report nothing.
        const QChar c = uslayout::typedChar(e.vk, mods.shift);
        const QString text = c.isNull() ? monitorKeyName(e.vk) : QString(c);
        if (!text.isEmpty())
            callHandler(m_state.keyMonitor, text);
    }
}

void SimDesktop::doubleClickAt(WindowId editorWindow, int pos)
{
    // Windows without an editor are ignored.
    if (!editor(editorWindow))
        return;
    m_state.activate(editorWindow);
    // The editor acts on each press; a hook handler may close the window meanwhile.
    sendMouseButton(true);
    if (SimEditor* e = editor(editorWindow))
        e->clickAt(pos);
    sendMouseButton(false);
    sendMouseButton(true);
    if (SimEditor* e = editor(editorWindow))
        e->selectWordAt(pos);
    sendMouseButton(false);
}

void SimDesktop::setScreen(Rect screen, Rect workArea)
{
    m_state.screen = screen;
    m_state.workArea = workArea;
}

// ---- State for checks ----

const SimEditor* SimDesktop::editor(WindowId id) const
{
    // Unknown windows and windows without an editor give null here, so the getters below fall back
    // to empty text and zero.
    const SimState::Window* w = m_state.find(id);
    return w ? w->editor.get() : nullptr;
}

QString SimDesktop::editorText(WindowId id) const
{
    const SimEditor* e = editor(id);
    return e ? e->text() : QString();
}

int SimDesktop::caret(WindowId id) const
{
    const SimEditor* e = editor(id);
    return e ? e->caret() : 0;
}

int SimDesktop::selectionStart(WindowId id) const
{
    const SimEditor* e = editor(id);
    return e ? e->selectionStart() : 0;
}

int SimDesktop::selectionLength(WindowId id) const
{
    const SimEditor* e = editor(id);
    return e ? e->selectionLength() : 0;
}

// ---- Internals ----

void SimDesktop::deliverUserKey(const QString& c)
{
    SimEditor* e = editor(m_state.foreground);
    if (!e)
        return;
    // A typed backspace acts as the Back key, and every other character is inserted as text.
    // Without a foreground editor the key is dropped.
    if (c == QLatin1String("\b"))
        e->pressKey(vk::Back, {}, m_state.clipboard);
    else
        e->typeText(c);
}

void SimDesktop::deliverUserKeyDown(int vk, const SimEditor::Modifiers& mods)
{
    if (SimEditor* e = editor(m_state.foreground))
        e->keyDown(vk, mods, mods.shift, m_state.clipboard);
}

void SimDesktop::sendMouseButton(bool down)
{
    MouseButtonEvent event;
    event.button = MouseButtonEvent::Left;
    event.down = down;
    // Mouse events carry the current cursor position, not the editor position being clicked.
    event.position = m_state.cursor;
    callHandler(m_state.mouseHook, event);
}

} // namespace sayo
