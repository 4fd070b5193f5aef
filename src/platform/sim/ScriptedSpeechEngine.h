#pragma once

#include "platform/Clock.h"
#include "platform/SpeechEngine.h"
#include "platform/Trace.h"

#include <memory>

namespace sayo {

namespace scripted {
struct Hub;
}

/// The simulated speech engine, used only when named (--engine=scripted) and
/// by tests. Nothing is heard from a microphone: tests inject recognitions,
/// which reach a context only as a real shared recognizer would deliver them
/// (grammar enabled, top-level rule loaded and active; dictation loaded and
/// listening). Command grammars are read with the real XML grammar reader.
///
/// Its voice speaks nothing aloud but keeps the timeline of speech on the
/// clock at msPerWord() per word: StartStream, Sentence, Word and EndStream
/// arrive through Clock::post when that time has come, and a WAV output file
/// receives a quiet tone of the spoken length.
///
/// Every call the program makes on the engine, its voices, contexts and
/// grammars is recorded in calls() as one line, prefixed by the object:
/// "engine createVoice 1", "voice 1 speak 1 \"Hello\"",
/// "context 1 grammar 1 setRuleIdState 0 1". Pure getters are not recorded.
///
/// GUI thread only. clock and trace must outlive the engine and every
/// object it hands out; those objects may outlive the engine itself.
class ScriptedSpeechEngine : public SpeechEngine {
public:
    static constexpr int DefaultMsPerWord = 250;

    ScriptedSpeechEngine(Clock& clock, Trace& trace);
    ~ScriptedSpeechEngine() override;

    bool available() const override { return true; }
    QString reason() const override { return QString(); }
    std::unique_ptr<Voice> createVoice() override;
    std::unique_ptr<RecoContext> createSharedContext() override;
    bool isUISupported(const QString& type, const QString& extra) override;
    /// Records the call, traces `engine-ui TYPE "TITLE" "EXTRA"` and shows nothing; true for the four dialog types.
    bool displayUI(QWidget* owner, const QString& title, const QString& type, const QString& extra) override;

    // --- what tests inject: each returns false when nobody would hear it ---

    /// A confident recognition of the top-level rule ruleName, delivered to
    /// the first context (in creation order) owning an enabled grammar where
    /// that rule is loaded and active. The result's text is the rule's first phrase.
    bool recognize(const QString& ruleName);
    /// A FalseRecognition whose best guess is guessRule; heard as above.
    bool falseRecognize(const QString& guessRule);
    /// A Hypothesis to the first context whose dictation is loaded and
    /// listening (state 1) in an enabled grammar.
    bool hypothesis(const QString& text);
    /// A dictation Recognition with text and up to four other readings (the
    /// result lists text first, then these), heard as hypothesis().
    bool dictate(const QString& text, const QStringList& alternates);
    /// RequestUI to every context.
    void requestUI(const QString& uiType);
    /// The microphone's sound server going away (false) or coming back (true), to every context.
    void audioInput(bool available);

    /// Every recorded call, oldest first.
    QStringList calls() const;
    void clearCalls();
    /// The speaking pace of every voice of this engine.
    int msPerWord() const;

private:
    std::shared_ptr<scripted::Hub> m_hub;
};

} // namespace sayo
