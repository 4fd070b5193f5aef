#include "X11Desktop.h"

#include "AtspiDialogs.h"
#include "X11Clipboard.h"
#include "X11Connection.h"
#include "X11Grab.h"
#include "X11KeyOutput.h"
#include "X11Record.h"
#include "X11Windows.h"
#include "platform/QtNotifier.h"
#include "platform/linux/LinuxDrives.h"

namespace sayo {
namespace {

// Without the RECORD extension the hooks stay silent.
class SilentInputHooks : public InputHooks {
public:
    void setMouseButtonHook(std::function<void(const MouseButtonEvent&)>) override { }
    void setKeyMonitor(std::function<void(const QString&)>) override { }
};

} // namespace

std::unique_ptr<X11Desktop> X11Desktop::connect(Trace& trace, QString* error)
{
    try {
        std::unique_ptr<X11Connection> connection = X11Connection::open({}, error);
        if (!connection)
            return nullptr;
        connection->setFailureTrace(&trace);
        return std::unique_ptr<X11Desktop>(new X11Desktop(trace, std::move(connection)));
    } catch (...) {
        if (error)
            *error = QStringLiteral("the X11 desktop could not start");
        return nullptr;
    }
}

X11Desktop::X11Desktop(Trace& trace, std::unique_ptr<X11Connection> connection)
    : m_x(std::move(connection))
{
    m_windows = std::make_unique<X11Windows>(*m_x, trace);
    m_lock = std::make_unique<X11KeyboardLock>(*m_x);
    m_keys = std::make_unique<X11KeyOutput>(*m_x, trace, *m_windows, *m_lock);
    m_hotKeys = std::make_unique<X11HotKeys>(*m_x, trace, m_keys->keyMap());
    m_keys->setKeyMapHandler([this] { m_hotKeys->regrab(); });
    m_keys->setAlsoAwaited([this] { return m_hotKeys ? m_hotKeys->keycodes() : std::vector<int>(); });
    m_clipboard = std::make_unique<X11Clipboard>(*m_x, &trace);
    QString recordError;
    if (std::unique_ptr<X11Record> record = X11Record::start(m_x->displayName(), &recordError))
        m_hooks = std::move(record);
    else
        m_hooks = std::make_unique<SilentInputHooks>();
    m_dialogs = std::make_unique<AtspiDialogReader>(m_windows.get());
    m_drives = std::make_unique<LinuxDrives>();
    m_notifier = std::make_unique<QtNotifier>(trace, QtNotifier::Mode::OnScreen);

    windows = m_windows.get();
    keys = m_keys.get();
    clipboard = m_clipboard.get();
    hotKeys = m_hotKeys.get();
    keyLock = m_lock.get();
    hooks = m_hooks.get();
    dialogs = m_dialogs.get();
    drives = m_drives.get();
    notifier = m_notifier.get();
}

X11Desktop::~X11Desktop()
{
    m_keys->setKeyMapHandler({});
}

const std::set<int>& X11Desktop::heldKeycodes() const
{
    return m_keys->heldKeycodes();
}

bool X11Desktop::keyboardGrabbed() const
{
    return m_lock->grabbed();
}

} // namespace sayo
