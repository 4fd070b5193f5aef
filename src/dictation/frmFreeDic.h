#pragma once

#include "core/Form.h"
#include "platform/SpeechEngine.h"

#include <memory>

class QLabel;
class QPushButton;

namespace sayo {

class Timer;

/// The Dictation Tool: a small always-on-top window with Start and Stop. Between them every phrase the user speaks
/// goes into the editor that was in front when the first words were heard. Owns its own recognition context with a
/// dictation grammar (made at the first Start, kept while the window lives) and the keyboard lock's watcher.
///
/// Call order: load (App::form), then cmdStart / cmdStop clicks; Stop is idempotent; Unload stops first.
/// GUI thread only; every handler keeps its failures to itself.
class frmFreeDic : public Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmFreeDic";
    static constexpr int LockWatchMs = 300;

    explicit frmFreeDic(App& app);
    ~frmFreeDic() override;
    void onLoad() override;
    void onUnload() override;

    void cmdStart_Click();
    void cmdStop_Click();
    void cmdDicPad_Click();
    /// The same as the Stop button.
    void stopFreeDic();
    /// Start and "Use Dictation Pad >>" enabled when off, Stop when on; the status texts follow.
    void ShowDictationState(bool on);

    /// Whether dictation runs (Start is disabled).
    bool dictating() const;

private:
    void start();
    void stop();
    void showState(bool on);
    void createRecognizer();
    void Recognize_Hypothesis(const RecoResult& result);
    void Recognize_Recognition(const RecoResult& result);
    /// The first-hypothesis steps: fixes, probes and marks the target. False when the session was stopped.
    bool takeTarget();
    void tmrLockKeyboard_Timer();
    void watchForeground(bool on);
    void setPanel(const QString& text);

    QPushButton* cmdStart = nullptr;
    QPushButton* cmdStop = nullptr;
    QPushButton* cmdDicPad = nullptr;
    QLabel* sBr1 = nullptr;
    std::unique_ptr<Timer> m_tmrLockKeyboard;
    std::unique_ptr<RecoContext> Recognize;
    RecoGrammar* m_grammar = nullptr;
    bool m_watchingForeground = false;
};

} // namespace sayo
