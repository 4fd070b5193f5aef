#pragma once

#include <QApplication>

namespace sayo {

class Trace;

/// Sayo's QApplication. Every event Qt delivers (window events and clicks, menu actions, the socket
/// notifiers of the desktop backend, queued engine events) runs through runGuarded: Qt cannot carry an
/// exception through its event loop, and Sayo's handlers ignore a failure and go on.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    /// Where failures are reported; set once the platform exists.
    void setFailureTrace(const Trace* trace) { m_failures = trace; }
    bool notify(QObject* receiver, QEvent* event) override;
    /// How many events are being delivered right now, one inside another: 1 from a handler the event loop
    /// called directly, more when a handler pumps events (a wait, a modal dialog) and another one runs inside.
    int eventDepth() const { return m_depth; }

private:
    const Trace* m_failures = nullptr;
    int m_depth = 0;
};

} // namespace sayo
