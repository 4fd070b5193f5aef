#pragma once

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QSocketNotifier;

namespace sayo {

/// Turns SIGTERM, SIGINT and SIGHUP (logout, Ctrl+C, a closed terminal) into Sayo's orderly exit.
///
/// The handler only writes the signal number into a pipe. A socket notifier reads it on the GUI thread, and the exit
/// runs once the event loop is back at its top, with no handler of Sayo's on the stack (a wait that pumps events, a
/// paste or a modal dialog first finishes; modal dialogs and pop-ups are closed to let it). A second signal after
/// the first ends the process at once with status 128 + the signal.
///
/// GUI thread only. Construct right before the application's event loop starts (before it, a signal still ends the
/// process the default way, which is right while nothing is borrowed yet); the destructor puts the default
/// dispositions back. One instance at a time.
class ExitSignals {
public:
    /// onSignal runs once, from the top of the event loop, with the signal that arrived first.
    explicit ExitSignals(std::function<void(int)> onSignal);
    ~ExitSignals();
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

    /// False with a reason when the pipe or a handler could not be set up; the signals then keep their defaults.
    bool installed(QString* error) const;
    /// The signal that asked the program to end, 0 for none (survives the instance, for the exit status).
    static int received();

private:
    void readPipe();
    void tryExit();

    std::function<void(int)> m_onSignal;
    QString m_error;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_pending = 0;
    bool m_done = false;
    bool m_retryPosted = false;
};

/// What must still be put right when the process ends without the orderly exit but on its own terms: exit() (Qt
/// calls it when its X connection broke) or the loss of Sayo's own X connection, whose handler exits at once. The
/// work runs at most once, on the thread that is exiting, and must not need the X display.
/// GUI thread; one instance at a time; the destructor disarms it.
class ExitRestore {
public:
    explicit ExitRestore(std::function<void()> restore);
    ~ExitRestore();
    ExitRestore(const ExitRestore&) = delete;
    ExitRestore& operator=(const ExitRestore&) = delete;
};

} // namespace sayo
