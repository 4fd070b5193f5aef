// sayo: the desktop speech assistant.
#include "Options.h"
#include "core/App.h"
#include "platform/linux/QtClock.h"
#include "platform/sim/SimPlatform.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace sayo;

namespace {

void printLine(FILE* stream, const QString& text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

Trace::Sink debugSink()
{
    if (qEnvironmentVariableIsEmpty("SAYO_DEBUG"))
        return {};
    return [](const QString& line) { printLine(stderr, line); };
}

int runSimulated(int argc, char** argv, const Options& options)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    // The simulated desktop never touches the user's files.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        printLine(stderr, QStringLiteral("sayo: cannot create a temporary program folder"));
        return 1;
    }
    auto sim = makeSimPlatform(std::make_unique<QtClock>(), options.engine == Options::EngineKind::Scripted);
    sim->platform.trace.setSink(debugSink());
    if (options.engine == Options::EngineKind::Real)
        printLine(stderr, QStringLiteral("sayo: the speech engine is not available in this build; running without speech"));

    App app(sim->platform, AppPaths{folder.path(), folder.path(), QStringLiteral("sayo")});
    app.onQuit = [] { QCoreApplication::quit(); };
    if (!app.start())
        return 0; // another instance runs: end silently
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const Options options = parseOptions(args);
    if (!options.error.isEmpty()) {
        printLine(stderr, QStringLiteral("sayo: ") + options.error);
        return 2;
    }
    if (options.help) {
        std::fputs(usageText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (options.version) {
        printLine(stdout, QStringLiteral("Sayo " SAYO_VERSION));
        return 0;
    }
    if (options.platform == Options::PlatformKind::Sim)
        return runSimulated(argc, argv, options);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        printLine(stderr, QStringLiteral("sayo: Sayo needs an X11 desktop, and no display was found (DISPLAY is not set)"));
        return 1;
    }
    printLine(stderr, QStringLiteral("sayo: this build has no X11 desktop backend yet; run sayo --platform=sim to try "
                                     "Sayo on the simulated desktop"));
    return 1;
}
