#pragma once

#include "platform/InputHooks.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct _XDisplay;
struct _XkbDesc;
class QSocketNotifier;

namespace sayo {

/// Global mouse-button and key hooks over the RECORD extension: every
/// press and release of any client (also during grabs, also Sayo's own
/// injected input) is seen on two connections of its own, a control
/// connection (context, keyboard map) and a data connection that carries
/// the recorded events.
///
/// Threading: GUI thread only; needs a QCoreApplication. Handlers are called
/// from the event loop, never from inside a setter, and may change the
/// hooks (even set themselves off) while they run.
/// Recording is on only while at least one handler is set.
/// Errors: nothing throws; a lost connection switches the hooks off quietly.
class X11Record : public InputHooks {
public:
    /// Opens both connections to displayName (empty: $DISPLAY) and prepares
    /// the context. Null, with a one-line reason in *error, when the display
    /// does not answer or has no RECORD extension.
    static std::unique_ptr<X11Record> start(const QByteArray& displayName, QString* error);
    ~X11Record() override;
    X11Record(const X11Record&) = delete;
    X11Record& operator=(const X11Record&) = delete;

    /// Every press and release of buttons 1-3 anywhere, with the pointer's root position.
    /// An empty handler switches the hook off.
    void setMouseButtonHook(std::function<void(const MouseButtonEvent&)> handler) override;
    /// Every key press (repeats included): the character typed, with Shift and
    /// Caps Lock applied, or a name in braces such as "{Backspace}" or
    /// "{Enter}". Modifier keys alone report nothing. An empty handler switches it off.
    void setKeyMonitor(std::function<void(const QString&)> handler) override;

    /// The text the key monitor reports for a keysym: a Latin-1, Unicode or
    /// keypad character, or a key name in braces; empty for modifier keys and
    /// for keysyms of the older national sets, which need the display's locale.
    static QString keyText(unsigned long keysym);

private:
    struct Recorded {
        int type = 0;
        int detail = 0; // keycode or button
        unsigned state = 0;
        Point root;
    };

    static std::unique_ptr<X11Record> open(const QByteArray& displayName, QString* error);
    X11Record(_XDisplay* control, _XDisplay* data, unsigned long context, int xkbEventBase);
    void updateRecording();
    bool enable();
    void disable();
    bool waitForEndOfData();
    void serviceData();
    void serviceControl();
    void deliver(const std::vector<Recorded>& events);
    QString keyTextFor(int keycode, unsigned state);
    QString legacyKeyText(unsigned long keysym);
    void connectionLost();

    friend struct X11RecordCallbacks;

    _XDisplay* m_control = nullptr;
    _XDisplay* m_data = nullptr;
    unsigned long m_context = 0;
    int m_xkbEventBase = -1;
    bool m_enabled = false;
    bool m_streamOpen = false; // enabled on the server until its end-of-data reply arrives
    bool m_lost = false;
    _XkbDesc* m_keymap = nullptr; // our copy of the keyboard map, fetched again after a change
    bool m_keymapStale = true;
    std::vector<Recorded> m_pending;
    std::unique_ptr<QSocketNotifier> m_dataNotifier;
    std::unique_ptr<QSocketNotifier> m_controlNotifier;
    std::function<void(const MouseButtonEvent&)> m_mouseHandler;
    std::function<void(const QString&)> m_keyHandler;
};

} // namespace sayo
