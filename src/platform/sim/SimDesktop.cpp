#include "SimDesktop.h"

#include "platform/VirtualKeys.h"
#include "platform/sim/UsKeyboardLayout.h"

namespace sayo {
namespace {

// Sayo's handlers must not take the simulated desktop down with them; a copy
// also lets a handler replace itself while it runs.
template <typename Handler, typename... Args> void callSafely(const Handler& handler, Args&&... args)
{
    if (!handler)
        return;
    Handler copy = handler;
    try {
        copy(std::forward<Args>(args)...);
    } catch (...) {
    }
}

MsgButton firstButton(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OK:
    case MsgButtons::OKCancel: return MsgButton::OK;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel: return MsgButton::Yes;
    case MsgButtons::RetryCancel: return MsgButton::Retry;
    }
    return MsgButton::OK;
}

bool isModifierOrLock(int vk)
{
    return vk == vk::Shift || vk == vk::Control || vk == vk::Menu || vk == vk::LWin || vk == vk::Capital
        || vk == vk::NumLock || vk == vk::Scroll;
}

bool isToggleKey(int vk)
{
    return vk == vk::Capital || vk == vk::NumLock || vk == vk::Scroll;
}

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

constexpr int VkF4 = vk::F1 + 3;

} // namespace

SimDesktop::SimDesktop(Trace& trace)
    : m_trace(trace)
{
}

SimDesktop::~SimDesktop() = default;

// ---- What the user does ----

void SimDesktop::addWindow(WindowId id, const WindowSpec& spec)
{
    if (id == 0)
        return;
    Window window;
    window.spec = spec;
    if (spec.editor)
        window.editor = std::make_unique<SimEditor>(spec.text);
    m_windows[id] = std::move(window);
    raise(id);
}

void SimDesktop::removeWindow(WindowId id)
{
    if (m_windows.erase(id) == 0)
        return;
    std::erase(m_zOrder, id);
    if (m_foreground == id)
        focusNextWindow();
}

void SimDesktop::focus(WindowId id)
{
    if (find(id))
        activate(id);
}

void SimDesktop::setUserClipboard(const QString& text)
{
    m_clipboard = {true, text};
}

void SimDesktop::addDrive(QChar letter, DriveType type)
{
    m_drives[letter.toUpper()] = type;
}

void SimDesktop::takeHotKeyByOtherProgram(int modifiers, int vk)
{
    m_takenHotKeys.insert({modifiers, vk});
}

bool SimDesktop::pressHotKey(int modifiers, int vk)
{
    if (keyboardBlocked() || !m_hotKeyHandler)
        return false;
    for (const auto& [id, key] : m_hotKeys) {
        if (key == HotKey{modifiers, vk}) {
            callSafely(m_hotKeyHandler, id);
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
        callSafely(m_keyMonitor, monitorName(c));
    }
}

void SimDesktop::doubleClickAt(WindowId editorWindow, int pos)
{
    if (!editor(editorWindow))
        return;
    activate(editorWindow);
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

void SimDesktop::queueMessageBoxAnswer(MsgButton b)
{
    m_msgBoxAnswers.push_back(b);
}

void SimDesktop::activateTray(TrayActivation how)
{
    if (m_trayPresent)
        callSafely(m_trayHandler, how);
}

void SimDesktop::setCursorPos(Point p)
{
    m_cursor = p;
}

void SimDesktop::setScreen(Rect screen, Rect workArea)
{
    m_screen = screen;
    m_workArea = workArea;
}

void SimDesktop::setDoubleClickTime(int ms)
{
    m_doubleClickTime = ms;
}

// ---- State for checks ----

SimEditor* SimDesktop::editor(WindowId id)
{
    Window* w = find(id);
    return w ? w->editor.get() : nullptr;
}

const SimEditor* SimDesktop::editor(WindowId id) const
{
    const Window* w = find(id);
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

bool SimDesktop::keyboardBlocked() const
{
    return m_hookHandle != 0 && !m_passing;
}

// ---- Windows ----

std::vector<WindowId> SimDesktop::topLevelWindows()
{
    return m_zOrder;
}

bool SimDesktop::isWindow(WindowId w)
{
    return find(w) != nullptr;
}

bool SimDesktop::isVisible(WindowId w)
{
    const Window* win = find(w);
    return win && win->spec.visible;
}

WindowId SimDesktop::parent(WindowId w)
{
    const Window* win = find(w);
    return win ? win->spec.parent : 0;
}

WindowId SimDesktop::owner(WindowId w)
{
    const Window* win = find(w);
    return win ? win->spec.owner : 0;
}

bool SimDesktop::isToolWindow(WindowId w)
{
    const Window* win = find(w);
    return win && win->spec.tool;
}

bool SimDesktop::isAppWindow(WindowId w)
{
    const Window* win = find(w);
    return win && win->spec.appWindow;
}

QString SimDesktop::windowClass(WindowId w)
{
    const Window* win = find(w);
    return win ? win->spec.className : QString();
}

QString SimDesktop::title(WindowId w)
{
    const Window* win = find(w);
    return win ? win->spec.title : QString();
}

bool SimDesktop::setTitle(WindowId w, const QString& title)
{
    Window* win = find(w);
    if (!win)
        return false;
    win->spec.title = title;
    m_trace(QStringLiteral("title %1 %2").arg(w).arg(Trace::quote(title)));
    return true;
}

bool SimDesktop::isMinimized(WindowId w)
{
    const Window* win = find(w);
    return win && win->spec.minimized;
}

void SimDesktop::traceWindowState(WindowId w, ShowCommand how)
{
    const char* name = how == ShowCommand::Maximize ? "maximize"
        : how == ShowCommand::Minimize              ? "minimize"
        : how == ShowCommand::Restore               ? "restore"
                                                    : nullptr;
    if (name)
        m_trace(QStringLiteral("window-state %1 %2").arg(w).arg(QLatin1String(name)));
}

bool SimDesktop::showWindow(WindowId w, ShowCommand how)
{
    Window* win = find(w);
    if (!win)
        return false;
    traceWindowState(w, how);
    switch (how) {
    case ShowCommand::Maximize:
        win->spec.maximized = true;
        break;
    case ShowCommand::Hide:
        win->spec.visible = false;
        if (m_foreground == w)
            focusNextWindow();
        break;
    case ShowCommand::Minimize:
        win->spec.minimized = true;
        if (m_foreground == w)
            focusNextWindow();
        break;
    case ShowCommand::Restore:
        if (win->spec.visible && !win->spec.minimized) {
            win->spec.maximized = false; // a shown window leaves its maximized state
            break;
        }
        [[fallthrough]];
    case ShowCommand::Normal:
        win->spec.visible = true;
        activate(w);
        break;
    case ShowCommand::Show:
        // Shows in its current state: a minimized window stays minimized.
        win->spec.visible = true;
        if (!win->spec.minimized)
            activate(w);
        break;
    }
    return true;
}

qint64 SimDesktop::windowThread(WindowId w)
{
    const Window* win = find(w);
    return win ? win->spec.thread : 0;
}

bool SimDesktop::setForeground(WindowId w)
{
    if (!find(w))
        return false;
    activate(w);
    m_trace(QStringLiteral("activate %1").arg(w));
    return true;
}

bool SimDesktop::minimizeAllWindows()
{
    for (auto& [id, win] : m_windows)
        win.spec.minimized = true;
    setForegroundWindow(0);
    m_trace(QStringLiteral("minimize-all"));
    return true;
}

std::optional<QStringList> SimDesktop::dialogTexts(WindowId w)
{
    const Window* win = find(w);
    if (!win || !win->spec.dialog)
        return std::nullopt;
    return win->spec.dialogTexts;
}

// ---- Keys ----

int SimDesktop::keyScan(QChar c)
{
    return uslayout::keyScan(c);
}

QChar SimDesktop::keyChar(int vk)
{
    return uslayout::keyChar(vk);
}

int SimDesktop::scanCode(int vk)
{
    return uslayout::scanCode(vk);
}

bool SimDesktop::injectKey(const KeyEvent& e)
{
    m_injected.push_back(e);
    m_trace(QStringLiteral("key %1 %2").arg(e.down ? QLatin1String("down") : QLatin1String("up")).arg(e.vk));
    if (!e.down) {
        m_keysDown.erase(e.vk);
        return true;
    }
    m_keysDown.insert(e.vk);
    if (isToggleKey(e.vk) && !m_toggledOn.erase(e.vk))
        m_toggledOn.insert(e.vk);
    deliverKeyDown(e.vk);
    return true;
}

QString SimDesktop::clipboardText()
{
    if (m_lateReads > 0) {
        --m_lateReads;
        return QString();
    }
    return m_busyWaits == 0 ? m_clipboard.text : QString();
}

bool SimDesktop::waitForInputProcessed()
{
    if (m_busyWaits == 0)
        return true;
    --m_busyWaits;
    return false;
}

bool SimDesktop::isKeyToggled(int vk)
{
    return m_toggledOn.count(vk) != 0 || m_keysDown.count(vk) != 0;
}

// ---- Clipboard ----

bool SimDesktop::setClipboardText(const QString& text)
{
    m_clipboard = {true, text};
    m_trace(QStringLiteral("clipboard %1").arg(Trace::quote(text)));
    return true;
}

bool SimDesktop::clearClipboard()
{
    m_clipboard = {};
    m_trace(QStringLiteral("clipboard \"\""));
    return true;
}

// ---- Hot keys ----

bool SimDesktop::registerHotKey(int id, int modifiers, int vk)
{
    const HotKey key{modifiers, vk};
    bool taken = m_takenHotKeys.count(key) != 0;
    for (const auto& [otherId, otherKey] : m_hotKeys)
        taken = taken || (otherId != id && otherKey == key);
    const QString line = QStringLiteral("hotkey register %1 %2 %3").arg(id).arg(modifiers).arg(vk);
    if (taken) {
        m_trace(line + QLatin1String(" -> failed"));
        return false;
    }
    m_hotKeys[id] = key;
    m_trace(line);
    return true;
}

bool SimDesktop::unregisterHotKey(int id)
{
    if (m_hotKeys.erase(id) == 0)
        return false;
    m_trace(QStringLiteral("hotkey unregister %1").arg(id));
    return true;
}

void SimDesktop::setHotKeyHandler(std::function<void(int id)> handler)
{
    m_hotKeyHandler = std::move(handler);
}

// ---- Keyboard lock ----

int SimDesktop::hookKeyboard()
{
    m_hookHandle = ++m_lastHookHandle;
    m_passing = true;
    return m_hookHandle;
}

bool SimDesktop::setKeyboardPassthru(int handle, bool pass)
{
    if (handle == 0 || handle != m_hookHandle)
        return false;
    m_passing = pass;
    return true;
}

bool SimDesktop::unhookKeyboard(int handle)
{
    if (handle == 0 || handle != m_hookHandle)
        return false;
    m_hookHandle = 0;
    m_passing = true;
    return true;
}

// ---- Hooks, screen, drives ----

void SimDesktop::setMouseButtonHook(std::function<void(const MouseButtonEvent&)> handler)
{
    m_mouseHook = std::move(handler);
}

void SimDesktop::setKeyMonitor(std::function<void(const QString&)> handler)
{
    m_keyMonitor = std::move(handler);
}

bool SimDesktop::lockWindowUpdate(WindowId w)
{
    return w == 0 || find(w) != nullptr;
}

DriveType SimDesktop::driveType(QChar letter)
{
    const auto it = m_drives.find(letter.toUpper());
    return it == m_drives.end() ? DriveType::NoRootDir : it->second;
}

QString SimDesktop::driveRoot(QChar letter)
{
    const QChar upper = letter.toUpper();
    if (driveType(upper) == DriveType::NoRootDir)
        return {};
    return upper == u'C' ? QStringLiteral("/") : QStringLiteral("/media/") + upper;
}

// ---- Tray and message boxes ----

bool SimDesktop::addTrayIcon(const QString& tip)
{
    m_trayPresent = true;
    m_trayTip = tip;
    m_trace(QStringLiteral("tray add %1").arg(Trace::quote(tip)));
    return true;
}

bool SimDesktop::removeTrayIcon()
{
    if (!m_trayPresent)
        return false;
    m_trayPresent = false;
    m_trayTip.clear();
    m_trace(QStringLiteral("tray remove"));
    return true;
}

void SimDesktop::setTrayHandler(std::function<void(TrayActivation)> handler)
{
    m_trayHandler = std::move(handler);
}

MsgButton SimDesktop::messageBox(MsgIcon icon, const QString& title, const QString& text, MsgButtons buttons)
{
    MsgButton answer = firstButton(buttons);
    if (!m_msgBoxAnswers.empty()) {
        answer = m_msgBoxAnswers.front();
        m_msgBoxAnswers.pop_front();
    }
    m_trace(messageBoxTraceLine(icon, title, text, answer));
    return answer;
}

// ---- Internals ----

SimDesktop::Window* SimDesktop::find(WindowId id)
{
    const auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : &it->second;
}

const SimDesktop::Window* SimDesktop::find(WindowId id) const
{
    const auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : &it->second;
}

void SimDesktop::raise(WindowId id)
{
    std::erase(m_zOrder, id);
    m_zOrder.insert(m_zOrder.begin(), id);
}

void SimDesktop::activate(WindowId id)
{
    if (Window* win = find(id)) {
        win->spec.minimized = false;
        raise(id);
        setForegroundWindow(id);
    }
}

void SimDesktop::setForegroundWindow(WindowId id)
{
    if (m_foreground == id)
        return;
    m_foreground = id;
    callSafely(m_foregroundHandler, id);
}

void SimDesktop::setForegroundHandler(std::function<void(WindowId)> handler)
{
    m_foregroundHandler = std::move(handler);
}

void SimDesktop::focusNextWindow()
{
    // Like a window manager: the topmost window still on screen takes over.
    for (WindowId id : m_zOrder) {
        const Window* win = find(id);
        if (win && win->spec.visible && !win->spec.minimized && win->spec.parent == 0) {
            setForegroundWindow(id);
            return;
        }
    }
    setForegroundWindow(0);
}

void SimDesktop::deliverKeyDown(int vk)
{
    if (isModifierOrLock(vk))
        return;
    const SimEditor::Modifiers mods{
        m_keysDown.count(vk::Shift) != 0, m_keysDown.count(vk::Control) != 0, m_keysDown.count(vk::Menu) != 0};
    if (mods.alt && vk == VkF4) {
        removeWindow(m_foreground);
        return;
    }
    SimEditor* e = editor(m_foreground);
    if (!e || e->pressKey(vk, mods, m_clipboard) || mods.ctrl || mods.alt)
        return;
    const bool isLetter = vk >= 'A' && vk <= 'Z';
    const bool capsLock = m_toggledOn.count(vk::Capital) != 0;
    const QChar c = uslayout::typedChar(vk, mods.shift != (isLetter && capsLock));
    if (!c.isNull())
        e->typeText(QString(c));
}

void SimDesktop::deliverUserKey(QChar c)
{
    SimEditor* e = editor(m_foreground);
    if (!e)
        return;
    if (c == u'\b')
        e->pressKey(vk::Back, {}, m_clipboard);
    else
        e->typeText(QString(c));
}

void SimDesktop::sendMouseButton(bool down)
{
    MouseButtonEvent event;
    event.button = MouseButtonEvent::Left;
    event.down = down;
    event.position = m_cursor;
    callSafely(m_mouseHook, event);
}

} // namespace sayo
