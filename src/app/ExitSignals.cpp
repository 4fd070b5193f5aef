#include "ExitSignals.h"

#include "GuardedApplication.h"
#include "platform/x11/X11ErrorTrap.h"

#include <QAbstractEventDispatcher>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sayo {

namespace {

constexpr int ExitSignalList[] = {SIGTERM, SIGINT, SIGHUP};
// How often a modal dialog that did not close yet is asked again.
constexpr int NestedRetryMs = 100;

// Shared with the handler, which may only touch these.
volatile sig_atomic_t signalWriteFd = -1;
volatile sig_atomic_t firstSignal = 0;

extern "C" void onExitSignal(int signo)
{
    if (firstSignal != 0)
        _exit(128 + signo); // asked twice: end now
    firstSignal = signo;
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] const ssize_t written = ::write(signalWriteFd, &byte, 1);
    errno = saved;
}

int readFd = -1;

void closePipe()
{
    if (readFd >= 0)
        ::close(readFd);
    if (signalWriteFd >= 0)
        ::close(signalWriteFd);
    readFd = -1;
    signalWriteFd = -1;
}

GuardedApplication* guardedApp()
{
    return dynamic_cast<GuardedApplication*>(QCoreApplication::instance());
}

// Modal dialogs and pop-ups hold the event loop inside their own: closing them lets the handler that opened them
// return.
void closeModalWindows()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        dialog->reject(); // a message box without an escape button ignores close()
    else if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
}

} // namespace

ExitSignals::ExitSignals(std::function<void(int)> onSignal)
    : m_onSignal(std::move(onSignal))
    , m_context(std::make_unique<QObject>())
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_error = QStringLiteral("cannot make the signal pipe: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    readFd = fds[0];
    signalWriteFd = fds[1];
    firstSignal = 0;
    m_notifier = std::make_unique<QSocketNotifier>(readFd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_context.get(), [this] { readPipe(); });
    // A signal that came while a handler was busy is taken up when the loop is about to wait again.
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, m_context.get(), [this] {
            if (m_pending == 0 || m_done || m_retryPosted)
                return;
            const GuardedApplication* app = guardedApp();
            const bool nested = QThread::currentThread()->loopLevel() > 1;
            if (!nested && app && app->eventDepth() > 0)
                return; // a handler is pumping events while it waits: it returns to the main loop later
            m_retryPosted = true;
            QTimer::singleShot(nested ? NestedRetryMs : 0, m_context.get(), [this] {
                m_retryPosted = false;
                tryExit();
            });
        });
    }
    struct sigaction action { };
    action.sa_handler = onExitSignal;
    sigemptyset(&action.sa_mask);
    for (int signo : ExitSignalList)
        sigaddset(&action.sa_mask, signo); // one handler at a time: the second sees the first's mark
    action.sa_flags = SA_RESTART;
    for (int signo : ExitSignalList) {
        if (::sigaction(signo, &action, nullptr) != 0)
            m_error = QStringLiteral("cannot handle signal %1: %2").arg(signo).arg(std::strerror(errno));
    }
}

ExitSignals::~ExitSignals()
{
    struct sigaction action { };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signo : ExitSignalList)
        ::sigaction(signo, &action, nullptr);
    m_notifier.reset();
    m_context.reset();
    closePipe();
}

bool ExitSignals::installed(QString* error) const
{
    if (error)
        *error = m_error;
    return m_error.isEmpty();
}

int ExitSignals::received()
{
    return firstSignal;
}

void ExitSignals::readPipe()
{
    unsigned char byte = 0;
    while (::read(readFd, &byte, 1) == 1) {
        if (m_pending == 0)
            m_pending = byte;
    }
    tryExit();
}

void ExitSignals::tryExit()
{
    if (m_pending == 0 || m_done)
        return;
    const GuardedApplication* app = guardedApp();
    // Only straight from the main loop: unloading under a handler that is still running would pull its windows away.
    if (QThread::currentThread()->loopLevel() > 1) {
        closeModalWindows();
        return;
    }
    if (app && app->eventDepth() > 1)
        return;
    m_done = true;
    m_onSignal(m_pending);
}

// ---- ExitRestore ----

namespace {

std::function<void()>& exitWork()
{
    static std::function<void()> work;
    return work;
}

void runExitWork()
{
    if (std::function<void()> work = std::exchange(exitWork(), {}))
        work();
}

extern "C" void onProcessExit()
{
    runExitWork();
}

} // namespace

ExitRestore::ExitRestore(std::function<void()> restore)
{
    static const bool registered = std::atexit(onProcessExit) == 0;
    (void)registered;
    exitWork() = std::move(restore);
    x11errors::setBeforeExit([] { runExitWork(); });
}

ExitRestore::~ExitRestore()
{
    x11errors::setBeforeExit({});
    exitWork() = {};
}

} // namespace sayo
