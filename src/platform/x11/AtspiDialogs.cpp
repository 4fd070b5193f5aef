#include "platform/x11/AtspiDialogs.h"
#include "platform/x11/AtspiHandles.h"
#include "platform/x11/X11ErrorTrap.h"
#include "platform/x11/X11Windows.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QTextDocumentFragment>

#include <dbus/dbus.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace sayo {

namespace {

/// Time-out of one accessibility call (process-wide libatspi setting).
constexpr int kCallTimeoutMs = 500;
/// Time for finding the dialog and reading it; one call may run past it.
constexpr int kWalkBudgetMs = 1000;
/// How long an application that did not answer in time is left alone.
constexpr int kQuietMs = 3000;
/// How long to wait before looking for the accessibility bus again.
constexpr int kReconnectMs = 3000;
/// Time-out for asking the session bus where the accessibility bus is.
constexpr int kBusProbeTimeoutMs = 1000;
/// Limits against broken or enormous accessibility trees.
constexpr int kMaxDepth = 32;
constexpr int kMaxNodes = 2000;
constexpr int kMaxTextChars = 4000;

using atspi::AccessiblePtr;
using atspi::StateSetPtr;
using atspi::takeUtf8;
using atspi::TextPtr;

// ---- Finding the accessibility bus without unbounded waits ----

/// The address that at-spi-bus-launcher publishes on the root window.
QByteArray busAddressFromRootWindow()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return {};
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    QByteArray address;
    int error = 0;
    {
        X11ErrorTrap trap(display);
        const Atom atom = XInternAtom(display, "AT_SPI_BUS", True);
        if (atom != None) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0;
            unsigned long remaining = 0;
            unsigned char* data = nullptr;
            const int rc = XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 1024, False, XA_STRING,
                &type, &format, &items, &remaining, &data);
            if (rc == Success && data && format == 8)
                address = QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(items));
            if (data)
                XFree(data);
        }
        error = trap.finish();
    }
    XCloseDisplay(display);
    return error == 0 ? address : QByteArray();
}

/// Asks the session bus (which may start the launcher) for the address.
QByteArray busAddressFromSessionBus()
{
    // Without an address libdbus would "autolaunch" a session bus of its own.
    const QByteArray session = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (session.isEmpty())
        return {};
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(session.constData(), &error);
    QByteArray address;
    if (connection && dbus_bus_register(connection, &error)) {
        DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
        DBusMessage* reply
            = call ? dbus_connection_send_with_reply_and_block(connection, call, kBusProbeTimeoutMs, &error) : nullptr;
        const char* text = nullptr;
        if (reply && dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text)
            address = text;
        if (reply)
            dbus_message_unref(reply);
        if (call)
            dbus_message_unref(call);
    }
    if (connection) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
    if (dbus_error_is_set(&error))
        dbus_error_free(&error);
    return address;
}

QByteArray findBusAddress()
{
    QByteArray address = qgetenv("AT_SPI_BUS_ADDRESS");
    if (address.isEmpty())
        address = busAddressFromRootWindow();
    if (address.isEmpty())
        address = busAddressFromSessionBus();
    return address;
}

/// Connects libatspi once per process; false while there is no bus.
bool ensureAtspi()
{
    static bool ready = false;
    static QDeadlineTimer retryAt(0);
    if (ready)
        return true;
    if (!retryAt.hasExpired())
        return false;
    retryAt.setRemainingTime(kReconnectMs);

    const QByteArray address = findBusAddress();
    if (address.isEmpty())
        return false;
    // Hand libatspi the address found above, so that it does not search again
    // with its own unbounded waits; the environment is restored afterwards.
    const bool hadVariable = qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS");
    const QByteArray saved = qgetenv("AT_SPI_BUS_ADDRESS");
    qputenv("AT_SPI_BUS_ADDRESS", address);
    atspi_set_timeout(kCallTimeoutMs, 0); // 0: no long grace period for newly started applications
    const int rc = atspi_init();
    if (hadVariable)
        qputenv("AT_SPI_BUS_ADDRESS", saved);
    else
        qunsetenv("AT_SPI_BUS_ADDRESS");
    if (rc == 0 || rc == 1) {
        ready = true;
        return true;
    }
    atspi_exit(); // leaves libatspi able to try again later
    return false;
}

// ---- Reading one application's tree ----

bool isDialogRole(AtspiRole role)
{
    switch (role) {
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER:
    case ATSPI_ROLE_COLOR_CHOOSER:
    case ATSPI_ROLE_FONT_CHOOSER: return true;
    default: return false;
    }
}

/// Controls whose inner texts are their own captions or items, not dialog text.
bool isControlRole(AtspiRole role)
{
    switch (role) {
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_PUSH_BUTTON_MENU:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_CHECK_BOX:
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_COMBO_BOX:
    case ATSPI_ROLE_SPIN_BUTTON:
    case ATSPI_ROLE_SLIDER:
    case ATSPI_ROLE_SCROLL_BAR:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_LINK:
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE:
    case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_MENU_BAR:
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_POPUP_MENU:
    case ATSPI_ROLE_TOOL_BAR:
    case ATSPI_ROLE_PAGE_TAB_LIST:
    // A file chooser's texts are folder and file names, not the dialog's message.
    case ATSPI_ROLE_FILE_CHOOSER: return true;
    default: return false;
    }
}

/// One bounded pass over the accessibility tree. Every call goes through a
/// method here, which notes when the budget is spent or an application did
/// not answer in time; after that every further call is skipped.
class Walk {
public:
    Walk() { m_deadline.setRemainingTime(kWalkBudgetMs); }

    bool failed() const { return m_unresponsive || m_deadline.hasExpired(); }
    bool unresponsive() const { return m_unresponsive; }

    int childCount(AtspiAccessible* obj)
    {
        if (!begin())
            return 0;
        GError* error = nullptr;
        const int n = atspi_accessible_get_child_count(obj, &error);
        return finish(error) ? qMax(0, n) : 0;
    }

    AccessiblePtr child(AtspiAccessible* obj, int index)
    {
        if (!begin())
            return {};
        GError* error = nullptr;
        AccessiblePtr c(atspi_accessible_get_child_at_index(obj, index, &error));
        return finish(error) ? std::move(c) : AccessiblePtr();
    }

    std::optional<AtspiRole> role(AtspiAccessible* obj)
    {
        if (!begin())
            return std::nullopt;
        GError* error = nullptr;
        const AtspiRole r = atspi_accessible_get_role(obj, &error);
        if (!finish(error))
            return std::nullopt;
        return r;
    }

    QString name(AtspiAccessible* obj)
    {
        if (!begin())
            return {};
        GError* error = nullptr;
        QString n = takeUtf8(atspi_accessible_get_name(obj, &error));
        return finish(error) ? n : QString();
    }

    /// The state set; empty when it could not be read.
    StateSetPtr states(AtspiAccessible* obj)
    {
        if (!begin())
            return {};
        StateSetPtr s(atspi_accessible_get_state_set(obj));
        finish(nullptr);
        return s;
    }

    bool has(AtspiStateSet* states, AtspiStateType state) const
    {
        return states && atspi_state_set_contains(states, state);
    }

    qint64 processId(AtspiAccessible* app)
    {
        if (!begin())
            return 0;
        GError* error = nullptr;
        const guint pid = atspi_accessible_get_process_id(app, &error);
        return finish(error) && pid != G_MAXUINT ? static_cast<qint64>(pid) : 0;
    }

    /// The characters of the object's text interface; empty without one.
    QString text(AtspiAccessible* obj)
    {
        if (!begin())
            return {};
        TextPtr text(atspi_accessible_get_text_iface(obj));
        if (!finish(nullptr) || !text || !begin())
            return {};
        GError* error = nullptr;
        const int length = atspi_text_get_character_count(text.get(), &error);
        if (!finish(error) || length <= 0 || !begin())
            return {};
        // Qt answers nothing for an end offset past the text, so ask for exactly what is there.
        QString content = takeUtf8(atspi_text_get_text(text.get(), 0, qMin(length, kMaxTextChars), &error));
        return finish(error) ? content : QString();
    }

    /// Counts a visited node; false once the tree is too large to be a dialog.
    bool visit() { return ++m_nodes <= kMaxNodes; }

private:
    bool begin()
    {
        if (failed())
            return false;
        m_call.start();
        return true;
    }

    /// True when the call succeeded; a failure that used up the call time-out
    /// means the application is not answering.
    bool finish(GError* error)
    {
        if (m_call.elapsed() >= kCallTimeoutMs * 9 / 10)
            m_unresponsive = true;
        if (!error)
            return !m_unresponsive;
        g_error_free(error);
        return false;
    }

    QDeadlineTimer m_deadline;
    QElapsedTimer m_call;
    bool m_unresponsive = false;
    int m_nodes = 0;
};

/// The visible text of a label: its text interface, else its name.
QString labelText(Walk& walk, AtspiAccessible* obj)
{
    QString text = walk.text(obj);
    if (text.trimmed().isEmpty())
        text = walk.name(obj);
    return text;
}

/// Appends the dialog texts below obj in document order.
void collectTexts(Walk& walk, AtspiAccessible* obj, int depth, QStringList& texts)
{
    if (depth > kMaxDepth)
        return;
    const int count = walk.childCount(obj);
    for (int i = 0; i < count && !walk.failed() && walk.visit(); ++i) {
        AccessiblePtr child = walk.child(obj, i);
        if (!child)
            continue;
        StateSetPtr states = walk.states(child.get());
        const std::optional<AtspiRole> role = walk.role(child.get());
        if (!role || !walk.has(states.get(), ATSPI_STATE_SHOWING) || isControlRole(*role))
            continue;
        QString text;
        if (*role == ATSPI_ROLE_LABEL || *role == ATSPI_ROLE_STATIC)
            text = labelText(walk, child.get());
        else if (*role == ATSPI_ROLE_TEXT && !walk.has(states.get(), ATSPI_STATE_EDITABLE))
            text = walk.text(child.get());
        else {
            collectTexts(walk, child.get(), depth + 1, texts);
            continue;
        }
        if (!text.trimmed().isEmpty())
            texts.append(text);
    }
}

/// The top-level window of app that the caller means, or null.
AccessiblePtr findDialog(Walk& walk, AtspiAccessible* app, const QString& title)
{
    AccessiblePtr best;
    int bestScore = 0;
    const int count = walk.childCount(app);
    for (int i = 0; i < count && !walk.failed() && walk.visit(); ++i) {
        AccessiblePtr window = walk.child(app, i);
        if (!window)
            continue;
        StateSetPtr states = walk.states(window.get());
        if (!walk.has(states.get(), ATSPI_STATE_SHOWING))
            continue;
        const bool active = walk.has(states.get(), ATSPI_STATE_ACTIVE);
        const std::optional<AtspiRole> role = walk.role(window.get());
        const bool dialog = role && isDialogRole(*role);
        int score = 0;
        if (!title.isEmpty() && walk.name(window.get()) == title)
            score = active ? 4 : 3;
        else if (dialog && active)
            score = 2;
        else if (dialog && title.isEmpty())
            score = 1;
        if (score > bestScore) {
            bestScore = score;
            best = std::move(window);
        }
    }
    return best;
}

/// The application roots on the accessibility bus that belong to pid.
std::vector<AccessiblePtr> applicationsOf(Walk& walk, qint64 pid)
{
    std::vector<AccessiblePtr> apps;
    AccessiblePtr desktop(atspi_get_desktop(0));
    if (!desktop)
        return apps;
    const int count = walk.childCount(desktop.get());
    for (int i = 0; i < count && !walk.failed(); ++i) {
        AccessiblePtr app = walk.child(desktop.get(), i);
        if (app && walk.processId(app.get()) == pid)
            apps.push_back(std::move(app));
    }
    return apps;
}

std::optional<QStringList> readDialog(Walk& walk, qint64 pid, const QString& title)
{
    for (AccessiblePtr& app : applicationsOf(walk, pid)) {
        AccessiblePtr dialog = findDialog(walk, app.get(), title);
        if (!dialog)
            continue;
        QStringList texts;
        // The desktop's Open and Save dialogs have nothing to announce, in any language.
        if (walk.role(dialog.get()) == ATSPI_ROLE_FILE_CHOOSER)
            return walk.failed() ? std::nullopt : std::optional<QStringList>(texts);
        collectTexts(walk, dialog.get(), 0, texts);
        if (walk.failed())
            return std::nullopt; // half-read texts would be announced wrongly
        return texts;
    }
    return std::nullopt;
}

/// The labels of one of Sayo's own dialog boxes (window w), read from its widgets: Sayo cannot answer accessibility
/// calls while it waits for them. nullopt when w is none of Sayo's dialogs.
std::optional<QStringList> ownDialogTexts(WindowId w)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!qobject_cast<QDialog*>(top) || !top->isVisible() || top->internalWinId() != w)
            continue;
        QStringList texts;
        if (qobject_cast<QFileDialog*>(top))
            return texts; // as the desktop's own file choosers: nothing to announce
        for (const QLabel* label : top->findChildren<QLabel*>()) {
            if (!label->isVisible() || !label->pixmap().isNull())
                continue; // hidden texts, the icon
            QString text = label->text();
            if (label->textFormat() == Qt::RichText
                || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
                text = QTextDocumentFragment::fromHtml(text).toPlainText();
            if (!text.trimmed().isEmpty())
                texts.append(text);
        }
        return texts;
    }
    return std::nullopt;
}

} // namespace

AtspiDialogReader::AtspiDialogReader(X11Windows* windows)
    : m_windows(windows)
{
}

std::optional<QStringList> AtspiDialogReader::dialogTexts(WindowId w)
{
    if (!m_windows || !m_windows->isDialog(w))
        return std::nullopt;
    // A dialog whose texts cannot be read is still a dialog.
    const qint64 pid = m_windows->pid(w);
    if (pid == QCoreApplication::applicationPid())
        return ownDialogTexts(w).value_or(QStringList());
    return dialogTexts(pid, m_windows->title(w)).value_or(QStringList());
}

AtspiDialogReader::~AtspiDialogReader() = default;

std::optional<QStringList> AtspiDialogReader::dialogTexts(qint64 pid, const QString& title)
{
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return std::nullopt;
    const auto quiet = m_quietUntil.constFind(pid);
    if (quiet != m_quietUntil.constEnd()) {
        if (!quiet->hasExpired())
            return std::nullopt;
        m_quietUntil.remove(pid);
    }
    if (!ensureAtspi())
        return std::nullopt;
    Walk walk;
    std::optional<QStringList> texts = readDialog(walk, pid, title);
    if (walk.unresponsive())
        m_quietUntil.insert(pid, QDeadlineTimer(kQuietMs));
    return texts;
}

} // namespace sayo
