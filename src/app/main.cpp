// sayo: the desktop speech assistant.
#include "DesktopPlatform.h"
#include "ExitSignals.h"
#include "GuardedApplication.h"
#include "Options.h"
#include "app/WireParts.h"
#include "core/App.h"
#include "core/Form1.h"
#include "core/ShippedFiles.h"
#include "dictation/frmFreeDic.h"
#include "dictation/mDictation.h"
#include "platform/linux/QtClock.h"
#include "platform/pocketsphinx/SphinxSpeechEngine.h"
#include "platform/sim/ScriptedSpeechEngine.h"
#include "platform/sim/SimPlatform.h"
#include "platform/x11/X11Probe.h"
#include "speech_out/frmIntro.h"
#include "speech_out/frmSpeakType.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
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

// The windows `--open=FORM` can show once start-up has finished, each as the voice console would open it.
struct Openable {
    const char* name;
    void (*open)(App&);
};
const Openable OpenableForms[] = {
    {"frmSpeakType", ShowReadAsIType},
    {"frmIntro", [](App& app) { app.form<frmIntro>().show(); }},
};

QStringList openableNames()
{
    QStringList names;
    for (const Openable& form : OpenableForms)
        names << QString::fromLatin1(form.name);
    return names;
}

void openForm(App& app, const QString& name)
{
    for (const Openable& form : OpenableForms) {
        if (name == QLatin1String(form.name))
            form.open(app);
    }
}

// A termination signal leaves the way the tray's Exit does: speakers, title, keyboard and clipboard given back.
void exitOnSignal(App& app, int signo)
{
    app.platform.trace(QStringLiteral("signal %1").arg(signo));
    if (Form1* main = app.form1())
        main->mnuExit_Click();
    else
        QCoreApplication::quit();
}

// Runs Sayo until the tray menu's Exit or a termination signal; a second instance ends at once, silently.
int runApp(Platform& platform, const AppPaths& paths, const Options& options)
{
    platform.trace.setSink(debugSink());
    static_cast<GuardedApplication*>(qApp)->setFailureTrace(&platform.trace);
    if (options.engine == Options::EngineKind::Scripted) {
        platform.engine = std::make_unique<ScriptedSpeechEngine>(*platform.clock, platform.trace);
    } else {
        auto report = [](const QString& line) { printLine(stderr, QStringLiteral("sayo: ") + line); };
        platform.engine = std::make_unique<SphinxSpeechEngine>(
            *platform.clock, platform.trace, SphinxSpeechEngine::Options{options.audioIn, true, report, paths.dataDir});
    }
    App app(platform, paths);
    wireParts(app);
    app.onQuit = [] { QCoreApplication::quit(); };
    // Should the process end without unloading (the X display lost), the speakers are not left muted.
    ExitRestore restore([&app] { mDictation::RestoreSpeakers(app); });
    if (!app.start())
        return 0;
    if (!platform.engine->available())
        printLine(
            stderr, QStringLiteral("sayo: no speech input (%1); running without it").arg(platform.engine->reason()));
    if (options.dictationTool) {
        // From the event loop, so whatever start-up posted runs first.
        QTimer::singleShot(0, qApp, [&app] {
            if (app.form1())
                app.form<frmFreeDic>().show();
        });
    }
    if (!options.openForm.isEmpty()) {
        QTimer::singleShot(0, qApp, [&app, name = options.openForm] {
            if (app.form1())
                openForm(app, name);
        });
    }
    ExitSignals exitSignals([&app](int signo) { exitOnSignal(app, signo); });
    QString signalError;
    if (!exitSignals.installed(&signalError))
        printLine(stderr, QStringLiteral("sayo: ") + signalError);
    return QApplication::exec();
}

int runSimulated(int argc, char** argv, const Options& options)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    GuardedApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The simulated desktop never touches the user's files.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        printLine(stderr, QStringLiteral("sayo: cannot create a temporary program folder"));
        return 1;
    }
    auto sim = makeSimPlatform(std::make_unique<QtClock>(), false);
    return runApp(
        sim->platform, AppPaths{folder.path(), folder.path(), QStringLiteral("sayo"), shippedDataDir()}, options);
}

int runOnDesktop(int argc, char** argv, const Options& options)
{
    QString error;
    if (!x11DisplayReachable(&error)) {
        printLine(stderr, QStringLiteral("sayo: ") + error);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb"); // Sayo drives X11 windows, so it is an X11 client itself
    GuardedApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    auto platform = makeDesktopPlatform(&error);
    if (!platform) {
        printLine(stderr, QStringLiteral("sayo: ") + error);
        return 1;
    }
    return runApp(*platform, desktopAppPaths(), options);
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const Options options = parseOptions(args, openableNames());
    if (!options.error.isEmpty()) {
        printLine(stderr, QStringLiteral("sayo: ") + options.error);
        return 2;
    }
    if (options.help) {
        std::fputs(usageText(openableNames()).toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (options.version) {
        printLine(stdout, QStringLiteral("Sayo " SAYO_VERSION));
        return 0;
    }
    const int status = options.platform == Options::PlatformKind::Sim ? runSimulated(argc, argv, options)
                                                                      : runOnDesktop(argc, argv, options);
    // Ended by a signal after an orderly exit: say so to the parent the way the signal itself would have.
    if (const int signo = ExitSignals::received()) {
        std::signal(signo, SIG_DFL);
        std::raise(signo);
    }
    return status;
}
