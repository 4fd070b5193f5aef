#include "X11Clipboard.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <array>

// X11 and xcb headers come last: their macros clash with Qt's names.
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace sayo {

namespace {

// Qt serves "text/plain" as UTF8_STRING, STRING and TEXT; GTK asks for this one first.
constexpr const char* Utf8PlainText = "text/plain;charset=utf-8";

// How long to let Qt catch up with a SelectionClear it has not read yet.
constexpr int OwnerChangeTimeoutMs = 1000;

Display* qtDisplay()
{
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->display() : nullptr;
}

} // namespace

/// Sees every SelectionRequest Qt receives and counts those asking for the
/// CLIPBOARD's text. It never consumes an event: Qt still answers each one.
class X11Clipboard::RequestWatch : public QAbstractNativeEventFilter {
public:
    RequestWatch()
        : m_display(qtDisplay())
    {
        if (!m_display)
            return;
        m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        // GTK asks for TARGETS and its own buffer format first; only a text target is the fetch.
        const std::array<const char*, 5> names{
            "UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT", "text/plain"};
        for (size_t i = 0; i < names.size(); ++i)
            m_textTargets[i] = XInternAtom(m_display, names[i], False);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~RequestWatch() override
    {
        if (m_display && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    Display* display() const { return m_display; }
    Atom clipboardAtom() const { return m_clipboard; }
    void markSet() { m_requestsAtSet = m_textRequests; }
    bool fetchedSinceSet() const { return m_textRequests > m_requestsAtSet; }
    void setWaitingLoop(QEventLoop* loop) { m_loop = loop; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t" || !message)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
            return false;
        const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
        if (request->selection != m_clipboard || !isTextTarget(request->target))
            return false;
        ++m_textRequests;
        if (m_loop)
            m_loop->quit(); // takes effect after Qt has answered this request
        return false;
    }

private:
    bool isTextTarget(xcb_atom_t target) const
    {
        for (Atom a : m_textTargets)
            if (a != 0 && a == target)
                return true;
        return false;
    }

    Display* m_display = nullptr;
    Atom m_clipboard = 0;
    std::array<Atom, 5> m_textTargets{};
    quint64 m_textRequests = 0;
    quint64 m_requestsAtSet = 0;
    QEventLoop* m_loop = nullptr;
};

X11Clipboard::X11Clipboard()
{
    try {
        m_watch = std::make_unique<RequestWatch>();
    } catch (...) {
        m_watch.reset();
    }
}

X11Clipboard::~X11Clipboard() = default;

void X11Clipboard::followOwnerChange()
{
    // Qt learns that another program took the clipboard from a SelectionClear
    // it may not have read yet; until it does, it would answer with our old text.
    QClipboard* clipboard = QGuiApplication::clipboard();
    Display* display = m_watch ? m_watch->display() : nullptr;
    if (!clipboard || !display || m_ownerWindow == 0 || !clipboard->ownsClipboard())
        return;
    if (XGetSelectionOwner(display, m_watch->clipboardAtom()) == m_ownerWindow)
        return;
    QEventLoop loop;
    QTimer::singleShot(OwnerChangeTimeoutMs, &loop, &QEventLoop::quit);
    QObject::connect(clipboard, &QClipboard::changed, &loop, [&loop, clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard())
            loop.quit();
    });
    if (clipboard->ownsClipboard())
        loop.exec();
}

bool X11Clipboard::hasText()
{
    return !text().isEmpty();
}

QString X11Clipboard::text()
{
    try {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return {};
        followOwnerChange();
        if (clipboard->ownsClipboard())
            return clipboard->text(QClipboard::Clipboard);
        // GTK sends "text/plain;charset=utf-8" with CR LF line ends; the editor itself holds LF.
        return clipboard->text(QClipboard::Clipboard).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    } catch (...) {
        return {};
    }
}

bool X11Clipboard::setText(const QString& text)
{
    try {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return false;
        if (m_watch)
            m_watch->markSet();
        auto* data = new QMimeData;
        data->setText(text);
        data->setData(Utf8PlainText, text.toUtf8());
        clipboard->setMimeData(data, QClipboard::Clipboard); // Qt takes ownership of data
        if (!clipboard->ownsClipboard())
            return false;
        if (Display* display = m_watch ? m_watch->display() : nullptr)
            m_ownerWindow = XGetSelectionOwner(display, m_watch->clipboardAtom());
        return true;
    } catch (...) {
        return false;
    }
}

bool X11Clipboard::clear()
{
    try {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return false;
        // Qt only gives up a selection it owns: take it first, then leave it with no owner.
        if (!setText(QString()))
            return false;
        clipboard->clear(QClipboard::Clipboard);
        return !hasText();
    } catch (...) {
        return false;
    }
}

bool X11Clipboard::waitForFetch(int timeoutMs)
{
    try {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard || !m_watch || !m_watch->display())
            return false;
        if (!m_watch->fetchedSinceSet()) {
            if (!clipboard->ownsClipboard())
                return false; // another program took it: no request will come to us
            QEventLoop loop;
            QTimer::singleShot(std::max(timeoutMs, 0), &loop, &QEventLoop::quit);
            m_watch->setWaitingLoop(&loop);
            loop.exec();
            m_watch->setWaitingLoop(nullptr);
            if (!m_watch->fetchedSinceSet())
                return false;
        }
        // Let Qt finish the reply (and flush it) before the caller replaces the text.
        QCoreApplication::processEvents();
        XFlush(m_watch->display());
        return true;
    } catch (...) {
        if (m_watch)
            m_watch->setWaitingLoop(nullptr);
        return false;
    }
}

} // namespace sayo
