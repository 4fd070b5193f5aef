#pragma once

#include <QApplication>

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

} // namespace sayo::testsupport
