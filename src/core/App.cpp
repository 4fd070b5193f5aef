/*
 * Holds one running program: its paths, settings, flags and the windows loaded by name. start
 * installs shipped files, builds the main controller and runs its Load, and clears left-over files
 * only once this instance is known to be the only one running. Windows are owned in m_forms;
 * registering a form runs its onLoad, and unloading takes it out before its onUnload runs. An exit
 * asked for during a synchronous speak is held back until the SynchronousSpeech mark is destroyed.
 * Work posted to the event loop is checked against the weak m_alive pointer so it does nothing
 * once the App is gone.
 */
#include "App.h"

#include "Form1.h"
#include "ProgramStart.h"
#include "ShippedFiles.h"

#include <QDir>

namespace sayo {

namespace {
// The order in which exit unloads the windows; windows not listed follow.
const char* const UnloadOrder[] = {
    "frmCommands",
    "frmFreeDic",
    "frmHelp",
    "frmRec",
    "frmSpeakFile",
    "frmSpeakType",
    "frmSplash",
    "frmZyoDic",
    "frmVMC",
    "frmURL",
    "frmAbout",
    "frmAlternates",
    "frmCorrAsUSpeak",
    "frmDicAlternates",
    "frmGhostDoc",
    "frmHypothesis",
    "frmIntro",
    "frmWordNotFound",
    "frmLearnCAUS",
    "frmLearnDicAlt",
    "frmPunc",
    "frmTabTips",
};
} // namespace

App::App(Platform& p, AppPaths appPaths)
    : platform(p)
    , paths(std::move(appPaths))
    , settings(*p.settings, p.trace)
{
}

App::~App()
{
    // This sets the teardown order explicitly: windows first, then the main controller, then the
    // dictation session, unlike the reverse of declaration order.
    m_forms.clear();
    m_form1.reset();
    m_dictation.reset();
}

QString App::programFile(const QString& name) const
{
    QString folder = paths.dataDir;
    // Exactly one separator results: "data" + "x" gives "data/x", and "data/" + "x" gives the
    // same.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + name;
}

bool App::start()
{
    // A second call does nothing and reports success.
    if (m_form1)
        return true;
    // Files are copied before the controller loads, so its grammars find them.
    installShippedFiles(paths.shippedDataDir, paths.dataDir);
    m_form1 = std::make_unique<Form1>(*this);
    // A false Load means another instance owns the program; the controller is dropped and nothing
    // is tidied.
    if (!m_form1->Form_Load()) {
        m_form1.reset();
        return false;
    }
    // Only now is this the one Sayo running, so nothing else is writing there: what earlier runs left can go.
    const QStringList swept = tidyProgramFolder(paths.dataDir) + platform.settings->tidy(SettingsApp);
    if (!swept.isEmpty())
        trace(QStringLiteral("removed left-over files: ") + swept.join(QStringLiteral(", ")));
    return true;
}

void App::unloadMainForm()
{
    // m_quit makes every call after the first do nothing.
    if (!m_form1 || m_quit)
        return;
    if (m_stopSynchronousSpeech) {
        // Only the first exit request during a speak calls stop; later ones just return.
        if (!m_exitPending) {
            m_exitPending = true;
            // The stop function is copied first, so it does not run from a function object that
            // stop itself might clear.
            const std::function<void()> stop = m_stopSynchronousSpeech;
            stop();
        }
        return;
    }
    // The flag is set before Form_Unload, so an exit asked for from inside the unload returns at
    // once.
    m_quit = true;
    m_form1->Form_Unload();
    trace(QStringLiteral("unload Form1"));
    m_form1.reset();
    trace(QStringLiteral("exit"));
    if (onQuit)
        onQuit();
}

Form* App::findForm(const QString& name) const
{
    const auto it = m_forms.find(name);
    return it == m_forms.end() ? nullptr : it->second.get();
}

void App::registerForm(Form* form)
{
    // reset() takes ownership and destroys any earlier form registered under the same name.
    // Registering before onLoad lets a lookup made from onLoad find this form instead of creating
    // a second one.
    m_forms[form->formName()].reset(form);
    trace(QStringLiteral("load ") + form->formName());
    form->onLoad();
}

void App::unloadForm(const QString& name)
{
    const auto it = m_forms.find(name);
    if (it == m_forms.end())
        return;
    // Take it out first: Unload handlers may look for (or reload) other windows.
    std::unique_ptr<Form> form = std::move(it->second);
    m_forms.erase(it);
    form->onUnload();
    form->hide();
    trace(QStringLiteral("unload ") + name);
}

App::SynchronousSpeech::SynchronousSpeech(App& app, std::function<void()> stop)
    : m_app(app)
{
    // Only one stop function is held, so a nested mark replaces the outer one.
    m_app.m_stopSynchronousSpeech = std::move(stop);
}

App::SynchronousSpeech::~SynchronousSpeech()
{
    m_app.m_stopSynchronousSpeech = {};
    if (!m_app.m_exitPending)
        return;
    m_app.m_exitPending = false;
    // m_alive dies with the App, so a task that runs after that sees an expired pointer and skips
    // the unload.
    std::weak_ptr<bool> alive = m_app.m_alive;
    App* app = &m_app;
    m_app.clock().post([app, alive] {
        if (!alive.expired())
            app->unloadMainForm();
    });
}

void App::unloadFormLater(const QString& name)
{
    std::weak_ptr<bool> alive = m_alive;
    clock().post([this, alive, name] {
        if (!alive.expired())
            unloadForm(name);
    });
}

void App::unloadAllForms()
{
    // Names that are not loaded are skipped by unloadForm.
    for (const char* name : UnloadOrder)
        unloadForm(QString::fromLatin1(name));
    // This loop ends because each unloadForm erases its entry. A window loaded by some onUnload is
    // unloaded too, in the map's key order.
    while (!m_forms.empty())
        unloadForm(m_forms.begin()->first);
}

} // namespace sayo
