#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace sayo::testsupport {

/// The one application object of a test program, made on first use on the
/// offscreen platform, so widgets and the event loop work without a display.
inline QApplication& qtTestApp()
{
    static int argc = 1;
    static char name[] = "sayo_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

/// Runs the Qt event loop (which also serves Sayo's X connections and posted work) in short
/// slices until done() holds; false once timeoutMs has passed.
inline bool runEventsUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace sayo::testsupport
