#pragma once

#include "Notifier.h"
#include "Trace.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QSystemTrayIcon;

namespace sayo {

/// The tray icon and message boxes, one implementation for every platform.
///
/// OnScreen shows a real QSystemTrayIcon (a drawn microphone) and modal
/// QMessageBoxes. Scripted, for the simulated desktop, shows no widget: the
/// icon is only state, and a message box answers at once with a queued answer
/// or its first button. In both modes the icon and every box write the same
/// trace lines, and a queued answer is taken without showing the box.
///
/// Threading: GUI thread only; needs a QApplication when OnScreen. The tray
/// handler runs from the icon's signal (OnScreen) or inside activate().
/// Errors: nothing here throws; a failing tray handler is left to the event
/// loop's guard.
class QtNotifier : public Notifier {
public:
    enum class Mode { OnScreen, Scripted };

    QtNotifier(Trace& trace, Mode mode);
    ~QtNotifier() override;
    QtNotifier(const QtNotifier&) = delete;
    QtNotifier& operator=(const QtNotifier&) = delete;

    bool addTrayIcon(const QString& tip) override;
    bool removeTrayIcon() override;
    void setTrayHandler(std::function<void(TrayActivation)> handler) override;
    MsgButton messageBox(MsgIcon icon, const QString& title, const QString& text, MsgButtons buttons) override;
    /// OnScreen: Qt's own file dialog (the same on every desktop, so tests can type into it). Scripted: the next
    /// queued answer, or cancelled when none is queued.
    std::optional<QString> fileDialog(const FileDialogRequest& request) override;

    // ---- The user's side, for tests and the scenario runner ----
    /// The next message box returns b without being shown.
    void queueAnswer(MsgButton b) { m_answers.push_back(b); }
    /// The next file dialog returns path (nullopt: the user cancels it) without being shown.
    void queueFileAnswer(const std::optional<QString>& path)
    {
        m_fileAnswers.push_back({path.has_value(), path.value_or(QString())});
    }
    /// The user activates the tray icon: the handler runs if an icon is present.
    void activate(TrayActivation how);
    bool trayPresent() const { return m_trayPresent; }
    QString trayTip() const { return m_trayTip; }

private:
    MsgButton showBox(MsgIcon icon, const QString& title, const QString& text, MsgButtons buttons);
    static std::optional<QString> showFileDialog(const FileDialogRequest& request);

    Trace& m_trace;
    const Mode m_mode;
    bool m_trayPresent = false;
    QString m_trayTip;
    std::function<void(TrayActivation)> m_trayHandler;
    std::deque<MsgButton> m_answers;
    struct FileAnswer {
        bool chosen = false; // false: the user cancels
        QString path;
    };
    std::deque<FileAnswer> m_fileAnswers;
    std::unique_ptr<QSystemTrayIcon> m_tray; // OnScreen only
    std::unique_ptr<QObject> m_context;
};

} // namespace sayo
