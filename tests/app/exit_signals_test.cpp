// Termination signals become the orderly exit, run only from the top of the event loop.
#include "app/ExitSignals.h"
#include "app/GuardedApplication.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

using namespace sayo;

namespace {

GuardedApplication& guardedApp()
{
    // argc and argv are static because the application object keeps referring to them for as long
    // as it lives.
    static int argc = 1;
    static char name[] = "sayo_app_tests";
    static char* argv[] = {name, nullptr};
    // Built once per process and never deleted, so all tests share one application. The platform
    // variable is set before construction so that no display is needed.
    static GuardedApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new GuardedApplication(argc, argv);
    }();
    return *app;
}

/// Runs the application's event loop (loop level 1, as Sayo's main loop) until done() holds or 5 s passed.
bool runLoopUntil(const std::function<bool()>& done)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            QCoreApplication::quit();
    });
    poll.start(10);
    // If done() never holds, the loop still ends after 5 s and the final done() reports false.
    QTimer::singleShot(5000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    return done();
}

TEST(ExitSignals, ASignalRunsTheExitOnceFromTheEventLoopAfterTheHandlerThatWasBusy)
{
    struct Case {
        const char* name;
        int signo;
        bool inModalDialog; // else a handler that pumps events while it waits
    };
    for (const Case& c : {Case{"SIGTERM while a handler waits", SIGTERM, false},
             Case{"SIGHUP while a message box is open", SIGHUP, true}}) {
        SCOPED_TRACE(c.name);
        guardedApp();
        QStringList order;
        ExitSignals exitSignals([&](int signo) { order << QStringLiteral("exit %1").arg(signo); });
        ASSERT_TRUE(exitSignals.installed(nullptr));
        // The zero-delay timer runs the handler from inside the event loop, at loop level 1.
        QTimer::singleShot(0, [&] {
            if (c.inModalDialog) {
                // In the modal case the signal arrives 50 ms later, while box.exec() runs its own
                // nested loop; otherwise it is raised at once and events are pumped 20 times.
                QTimer::singleShot(50, [&] { std::raise(c.signo); });
                QMessageBox box(QMessageBox::Question, "Sayo", "Go on?", QMessageBox::Yes | QMessageBox::No);
                box.exec();
            } else {
                std::raise(c.signo);
                for (int i = 0; i < 20; ++i)
                    QCoreApplication::processEvents();
            }
            order << QStringLiteral("handler done");
        });
        EXPECT_TRUE(runLoopUntil([&] { return order.size() >= 2; }));
        // The exit must run only once, after the handler has returned, and must carry the signal
        // number.
        EXPECT_EQ(order.join(", ").toStdString(), QStringLiteral("handler done, exit %1").arg(c.signo).toStdString());
        EXPECT_EQ(ExitSignals::received(), c.signo);
    }
}

TEST(ExitSignalsDeathTest, ASecondSignalEndsAtOnce)
{
    // With the threadsafe style the child re-runs the test binary instead of forking the current
    // process as it is.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second signal must end the child at once with code 128 plus its number; reaching
    // _Exit(0) would give code 0 and fail the test.
    EXPECT_EXIT(
        {
            guardedApp();
            ExitSignals exitSignals([](int) {});
            std::raise(SIGTERM);
            std::raise(SIGINT);
            std::_Exit(0);
        },
        testing::ExitedWithCode(128 + SIGINT), "");
}

} // namespace
