#include "SimDesktop.h"

#include "platform/Guard.h"
#include "platform/VirtualKeys.h"

namespace sayo {
namespace {

// What the key monitor reports for one typed character.
QString monitorName(QChar c)
{
    switch (c.unicode()) {
    case '\n':
    case '\r': return QStringLiteral("{Enter}");
    case '\b': return QStringLiteral("{Backspace}");
    case '\t': return QStringLiteral("{Tab}");
    default: return QString(c);
    }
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
    for (QChar c : text) {
        if (!keyboardBlocked())
            deliverUserKey(c);
        callHandler(m_state.keyMonitor, monitorName(c));
    }
}

void SimDesktop::doubleClickAt(WindowId editorWindow, int pos)
{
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

void SimDesktop::deliverUserKey(QChar c)
{
    SimEditor* e = editor(m_state.foreground);
    if (!e)
        return;
    if (c == u'\b')
        e->pressKey(vk::Back, {}, m_state.clipboard);
    else
        e->typeText(QString(c));
}

void SimDesktop::sendMouseButton(bool down)
{
    MouseButtonEvent event;
    event.button = MouseButtonEvent::Left;
    event.down = down;
    event.position = m_state.cursor;
    callHandler(m_state.mouseHook, event);
}

} // namespace sayo
