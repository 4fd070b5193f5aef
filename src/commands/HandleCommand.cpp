// The dispatcher of every recognized or chosen command.
#include "CommandTable.h"
#include "commands/frmCommands.h"
#include "core/App.h"
#include "core/Form1.h"
#include "core/frmRec.h"
#include "dictation/SendKeys.h"
#include "dictation/clsKeyboard.h"
#include "mFreeze.h"
#include "platform/VirtualKeys.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace sayo {

namespace {

using Action = BuiltInCommand::Action;

// How long a hidden command list may keep the focus before the keys go anyway.
constexpr int FocusHandOverMs = 500;

// Folders on this desktop: the XDG documents folder (the home folder when it is missing), the root of the file
// system as the computer view (no file manager-neutral "computer" address exists), and a drive letter's mount
// point (the computer view when the letter has none, as with the default "a" on a machine without a floppy).
const QString ComputerFolder = QStringLiteral("/");

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString driveFolder(Drives& drives, const QString& letter)
{
    const QString root = letter.isEmpty() ? QString() : drives.driveRoot(letter.front());
    return root.isEmpty() ? ComputerFolder : root;
}

class CommandRunner {
public:
    explicit CommandRunner(Form1& form)
        : m_form(form)
        , m_app(form.app())
    {
    }

    // False when the dispatcher's tail must not run (a window switch that found no window).
    bool run(const BuiltInCommand& command)
    {
        if (command.sendsKeys())
            aroundCommandList(command.action != Action::ShowDesktop, [&] { sendKeys(command); });
        else
            return runOther(command);
        return true;
    }

private:
    bool runOther(const BuiltInCommand& command)
    {
        switch (command.action) {
        case Action::ShowCommandList: m_app.form<frmCommands>().show(); break;
        case Action::CloseCommandList: m_app.unloadForm(QString::fromLatin1(frmCommands::FormName)); break;
        case Action::OpenCdTray: m_app.shell().ejectCdTray(true); break;
        case Action::CloseCdTray: m_app.shell().ejectCdTray(false); break;
        case Action::EmptyRecycleBin: emptyRecycleBin(); break;
        case Action::RunProgram: m_form.RunProgram(command.target); break;
        case Action::OpenDocuments: m_form.Execute(documentsFolder()); break;
        case Action::OpenComputer: m_form.Execute(ComputerFolder); break;
        case Action::OpenFloppyDrive: m_form.Execute(driveFolder(m_app.drives(), m_form.FloppyDriveLetter)); break;
        case Action::OpenCdDrive: m_form.Execute(driveFolder(m_app.drives(), m_form.CdDriveLetter)); break;
        case Action::OpenAddress: m_form.Execute(command.target); break;
        case Action::NextWindow: return m_form.winlist.NextWindow(m_app.windows(), statusWindow());
        case Action::PreviousWindow: return m_form.winlist.PreviousWindow(m_app.windows(), statusWindow());
        default: break; // Never_Mind
        }
        return true;
    }

    void sendKeys(const BuiltInCommand& command)
    {
        KeyOutput& keys = m_app.keys();
        Windows& windows = m_app.windows();
        switch (command.action) {
        case Action::Keys:
            SendKeySequence(keys, m_app.platform.trace, command.target);
            if (!command.secondKeys.isEmpty())
                SendKeySequence(keys, m_app.platform.trace, command.secondKeys);
            break;
        case Action::Chord: {
            clsKeyboard keyboard(keys, m_app.clock());
            keyboard.PressKeyVK(vk::Control, true, false, false);
            keyboard.PressKey(command.target, true, false);
            keyboard.PressKey(command.target, false, true);
            keyboard.PressKeyVK(vk::Control, false, true, false);
            keys.waitForInputProcessed(); // before the command list may come back over the target
            break;
        }
        case Action::ShowDesktop: windows.minimizeAllWindows(); break;
        case Action::WindowState: {
            const ShowCommand how = command.target == QLatin1String("maximize") ? ShowCommand::Maximize
                : command.target == QLatin1String("minimize")                   ? ShowCommand::Minimize
                                                                                : ShowCommand::Restore;
            if (const WindowId front = windows.foreground())
                windows.showWindow(front, how);
            break;
        }
        default: break;
        }
    }

    // While the What Can I Say window is loaded the keys go to the window behind it: hide it (with the desktop's
    // drawing frozen, unless freeze is false), send, show it again.
    template <class Send> void aroundCommandList(bool freeze, Send send)
    {
        Form* list = m_app.flags.CommandListShown ? m_app.find<frmCommands>() : nullptr;
        if (!m_app.flags.CommandListShown) {
            send();
            return;
        }
        if (freeze)
            mFreeze::FreezeScreen(m_app.windows(), m_app.platform.trace, true);
        if (list && list->isVisible()) {
            list->hide();
            waitForFocusToLeave(list);
        }
        send();
        if (list)
            list->show();
        if (freeze)
            mFreeze::FreezeScreen(m_app.windows(), m_app.platform.trace, false);
    }

    // The window manager hands the focus back to the previous window a moment after the list is hidden; keys
    // sent before that would reach nothing.
    void waitForFocusToLeave(Form* list)
    {
        Windows& windows = m_app.windows();
        const WindowId own = windows.windowIdOf(*list);
        Clock& clock = m_app.clock();
        const std::int64_t end = clock.tickCount() + FocusHandOverMs;
        while (true) {
            const WindowId front = windows.foreground();
            if (own == 0 || front != own || clock.tickCount() > end)
                return;
            clock.doEvents();
        }
    }

    void emptyRecycleBin()
    {
        const MsgButton answer = m_app.notifier().messageBox(MsgIcon::Question, QStringLiteral("Confirm Command"),
            QStringLiteral("Empty Recycle Bin?"), MsgButtons::OKCancel);
        if (answer != MsgButton::OK)
            return;
        m_app.shell().emptyTrash();
        m_form.calledByProgram = true;
        m_form.voice->speak(
            QStringLiteral("Your Recycle Bin, is now, empty"), speakflags::Async | speakflags::PurgeBeforeSpeak);
    }

    WindowId statusWindow() const
    {
        const Form* status = m_app.find<frmRec>();
        return status ? m_app.windows().windowIdOf(*status) : 0;
    }

    Form1& m_form;
    App& m_app;
};

// A name that is no built-in command: the first shortcut row of that name opens its target, if it has one.
void openVoiceShortcut(Form1& form, const QString& name)
{
    for (const auto& row : form.VoiceShortcutTable) {
        if (row[0] != name)
            continue;
        if (!row[1].isEmpty())
            form.Execute(row[1]);
        return;
    }
}

} // namespace

void Form1::HandleCommand(const QString& name)
{
    try {
        if (name == QLatin1String("Hey") || name == QLatin1String("Computer")) {
            StartListeningAfterWakeWord();
            return;
        }
        if (const std::optional<BuiltInCommand> command = findBuiltInCommand(name)) {
            if (!CommandRunner(*this).run(*command))
                return;
        } else if (name != QLatin1String("Undo")) {
            openVoiceShortcut(*this, name);
        }
        AfterCommand(false);
    } catch (...) {
        AfterCommand(true);
    }
}

} // namespace sayo
