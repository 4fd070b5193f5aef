#pragma once

#include "KeyboardLockState.h"
#include "Parts.h"
#include "Settings.h"
#include "platform/Platform.h"

#include <functional>
#include <map>
#include <memory>

namespace sayo {

class Form;
class Form1;
struct DictationSession;

/// Where Sayo finds itself and its files.
struct AppPaths {
    /// The folder of the executable: the start-on-boot entry and the updater.
    QString programDir;
    /// "The program's folder" for grammars, shortcuts and the phrase store.
    QString dataDir;
    /// The executable's name without extension ("sayo").
    QString exeName;
    /// Where the shipped grammar files are installed; they are copied into
    /// dataDir when missing there. Empty: nothing is copied.
    QString shippedDataDir;
};

/// Program-wide flags, each owned by one subsystem (16-bit booleans in the
/// Windows convention; here plain bool).
struct ProgramFlags {
    bool DictationActive = false;
    bool ReadingAloud = false;
    bool CopyInProgress = false;
    bool BalloonHelpOn = false;
    bool CommandListShown = false;
    bool DidYouSayShown = false;
    bool SingleCommandPending = false;
    bool ReadAsITypeLoaded = false;
    /// Read as I Type's read option chosen last in this run (0 Full Sentences, 1 Words, 2 Letters); never stored.
    int LastReadOption = 0;
    bool FirstLoadDone = false;
    int HotKeyCount = 0;
};

/// One running Sayo: the platform it runs on, its settings, its program-wide
/// state and its windows. Tests build a fresh App per case. GUI thread only.
class App {
public:
    App(Platform& platform, AppPaths paths);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    Platform& platform;
    const AppPaths paths;
    Settings settings;
    ProgramFlags flags;
    KeyboardLockState keyboardLock;
    /// What core and dictation call in the folders above them; wired before start().
    Parts parts;

    // ---- The desktop's roles (see DesktopRoles) ----
    Windows& windows() { return *platform.desktop->windows; }
    KeyOutput& keys() { return *platform.desktop->keys; }
    Clipboard& clipboard() { return *platform.desktop->clipboard; }
    HotKeys& hotKeys() { return *platform.desktop->hotKeys; }
    KeyboardLock& keyLock() { return *platform.desktop->keyLock; }
    InputHooks& hooks() { return *platform.desktop->hooks; }
    DialogTexts& dialogs() { return *platform.desktop->dialogs; }
    Drives& drives() { return *platform.desktop->drives; }
    Notifier& notifier() { return *platform.desktop->notifier; }
    Shell& shell() { return *platform.shell; }
    Clock& clock() { return *platform.clock; }
    void trace(const QString& line) { platform.trace(line); }

    /// "The program's folder" + name.
    QString programFile(const QString& name) const;

    /// Loads the main controller, which starts everything else. Returns false
    /// when another instance is already running: nothing was shown and the
    /// caller ends at once.
    bool start();
    /// The dictation session state, made on first use (defined with the session, in dictation).
    DictationSession& dictation();

    /// The main controller; null before start() and after it unloaded.
    Form1* form1() { return m_form1.get(); }
    /// Unloads the main controller, which ends the program.
    void unloadMainForm();
    /// Called once when the main controller has unloaded.
    std::function<void()> onQuit;

    /// Marks a synchronous speak on the stack (a recording), for its lifetime. The voice waits inside that speak, so
    /// the program must not unload under it: an exit asked for meanwhile calls stop, which must make the speak
    /// return soon, and the exit happens from the event loop once the mark is gone.
    class SynchronousSpeech {
    public:
        SynchronousSpeech(App& app, std::function<void()> stop);
        ~SynchronousSpeech();
        SynchronousSpeech(const SynchronousSpeech&) = delete;
        SynchronousSpeech& operator=(const SynchronousSpeech&) = delete;

    private:
        App& m_app;
    };

    /// The window T, loaded on first use (Load runs then).
    template <class T> T& form()
    {
        if (auto* f = findForm(T::FormName))
            return static_cast<T&>(*f);
        auto* f = new T(*this);
        registerForm(f);
        return static_cast<T&>(*f);
    }
    /// The window T when it is loaded, else null; never loads it.
    template <class T> T* find() const { return static_cast<T*>(findForm(T::FormName)); }
    Form* findForm(const QString& name) const;
    bool isLoaded(const QString& name) const { return findForm(name) != nullptr; }
    /// Runs the form's Unload, traces it and destroys it. Unknown names are ignored.
    void unloadForm(const QString& name);
    /// The same from the event loop, for a form that asks to be unloaded from
    /// inside one of its own handlers.
    void unloadFormLater(const QString& name);
    /// Unloads every loaded window, in the order the main controller lists
    /// them and then any others.
    void unloadAllForms();

private:
    void registerForm(Form* form);

    std::unique_ptr<Form1> m_form1;
    std::shared_ptr<DictationSession> m_dictation; // shared: its deleter is bound in dictation, where it is made
    std::map<QString, std::unique_ptr<Form>> m_forms;
    bool m_quit = false;
    std::function<void()> m_stopSynchronousSpeech;                // set while a SynchronousSpeech mark lives
    bool m_exitPending = false;                                   // an exit waits for that speak to return
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // guards work posted to the event loop
};

} // namespace sayo
