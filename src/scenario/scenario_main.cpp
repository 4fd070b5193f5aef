// sayo-scenario: runs a scenario file against Sayo on the simulated platform.
#include "scenario/ScenarioRunner.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // The offscreen platform is chosen only when the variable is unset or empty, so a caller can
    // still pick another platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    // Closing Sayo's last window during a scenario must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);

    bool echo = false;
    QString file;
    // Each argument other than -v or --verbose is taken as the file, and the last one wins: "a.txt
    // b.txt" runs b.txt.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0 || std::strcmp(argv[i], "--verbose") == 0)
            echo = true;
        else
            file = QString::fromLocal8Bit(argv[i]);
    }
    if (file.isEmpty()) {
        std::fprintf(stderr, "usage: sayo-scenario [-v] FILE\n");
        // The exit status is 2 for a usage error, 1 for a failed scenario and 0 for a pass.
        return 2;
    }

    sayo::ScenarioRunner runner;
    runner.setEcho(echo);
    const bool ok = runner.runFile(file);
    if (!ok) {
        std::fprintf(stderr, "transcript:\n");
        int n = 0;
        // The transcript lines are numbered from 1 and right-aligned in four columns.
        for (const QString& line : runner.transcript())
            std::fprintf(stderr, "%4d  %s\n", ++n, line.toUtf8().constData());
        std::fprintf(
            stderr, "%s: FAILED at %s\n", file.toLocal8Bit().constData(), runner.failure().toUtf8().constData());
        return 1;
    }
    std::printf("%s: passed\n", file.toLocal8Bit().constData());
    return 0;
}
