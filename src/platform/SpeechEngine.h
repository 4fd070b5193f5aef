#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace sayo {

/// Flags of Voice::speak, combined as the program passes them:
/// 0 synchronous, 1 asynchronous, 2 purge (stop), 3 asynchronous after
/// purging, 18 purge with plain text, 65 asynchronous with punctuation spoken.
namespace speakflags {
enum : int { Sync = 0, Async = 1, PurgeBeforeSpeak = 2, IsNotXml = 16, SpeakPunctuation = 64 };
}

/// Voice::runningState values.
namespace runningstate {
enum : int { Done = 1, Speaking = 2 };
}

/// Audio format types for a file stream; 39 is 48 kHz, 16-bit, stereo.
constexpr int AudioFormat48kHz16BitStereo = 39;

/// Where the voice lets the program pause it; 64 = at word boundaries.
constexpr int AlertBoundaryWord = 64;

struct VoiceToken {
    QString id;
    QString description;
};

/// Events of a Voice. Raised on the GUI thread, in order, when the audio is
/// actually heard (for a file stream: as it is written). Positions are in
/// the units of QString (UTF-16), 0-based, into the text given to speak.
struct VoiceEvents {
    std::function<void(int stream, qint64 streamPos)> startStream;
    std::function<void(int stream, qint64 streamPos, int charPos, int length)> word;
    std::function<void(int stream, qint64 streamPos, int charPos)> sentence;
    std::function<void(int stream, qint64 streamPos)> endStream;
};

/// The text-to-speech voice. GUI thread only; events arrive through the
/// event loop, never from inside speak() except for a synchronous speak,
/// whose events are delivered when the loop next runs.
class Voice {
public:
    virtual ~Voice() = default;
    virtual void setEvents(VoiceEvents events) = 0;
    /// Queues (asynchronous) or speaks (synchronous) text with speakflags and
    /// returns its stream number (1, 2, ...). Every stream raises StartStream
    /// and EndStream, an empty text too, so an asynchronous speak always does.
    /// A purge first stops the stream being spoken, which still gets its
    /// EndStream, and drops the streams not yet started, which raise nothing;
    /// "" with flags 3 then speaks an empty stream of its own. Only a
    /// synchronous purge without text (flags 2) just stops and returns 0.
    virtual int speak(const QString& text, int flags) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual int runningState() = 0;
    virtual void setAlertBoundary(int boundary) = 0;
    /// -10..10; 0 is the engine's normal speed.
    virtual int rate() = 0;
    virtual void setRate(int rate) = 0;
    /// 0..100.
    virtual int volume() = 0;
    virtual void setVolume(int volume) = 0;
    virtual std::vector<VoiceToken> voices() = 0;
    /// Index into voices(), or -1.
    virtual int currentVoice() = 0;
    virtual bool setVoice(int index) = 0;
    /// Sends later speech to a new WAV file of formatType; false when the
    /// file cannot be created. Nothing appears at path before the file is
    /// completed by setAudioOutputSpeakers().
    virtual bool setAudioOutputFile(const QString& path, int formatType) = 0;
    /// Completes the file stream, if any, puts it in place at its path and
    /// returns to the speakers. False when the file could not be written in
    /// full (a full disk, say): then no file is left at the path.
    virtual bool setAudioOutputSpeakers() = 0;
    /// Abandons the file stream, if any (a cancelled recording): nothing is
    /// left at its path, and later speech goes to the speakers.
    virtual void discardAudioOutputFile() = 0;
};

/// A recognition result.
struct RecoResult {
    int streamNumber = 0;
    qint64 streamPosition = 0;
    int recognitionType = 0;
    /// The matched top-level rule; empty for dictation.
    QString ruleName;
    /// The recognised text with display spacing.
    QString text;
    /// The readings of a dictated phrase, best first: item 0 is text itself,
    /// items 1.. are up to four other readings.
    QStringList alternates;
    double confidence = 0.0;
};

/// Events of a recognition context, on the GUI thread, in order.
struct RecoEvents {
    std::function<void(const RecoResult&)> recognition;
    /// A phrase below the confidence threshold; ruleName is the best guess.
    std::function<void(const RecoResult&)> falseRecognition;
    std::function<void(const RecoResult&)> hypothesis;
    std::function<void(const QString& uiType)> requestUI;
    /// The sound server the microphone comes through went away (false: nothing is heard while the engine keeps
    /// reconnecting) or is back (true: listening resumes with the same grammars). Raised on every context.
    std::function<void(bool available)> audioInput;
};

/// The outcome of loading a command grammar file.
struct GrammarLoad {
    bool ok = false;
    QString error;
};

/// A grammar of a recognition context (command rules and/or dictation).
/// Owned by its context. GUI thread only.
class RecoGrammar {
public:
    virtual ~RecoGrammar() = default;
    virtual int id() const = 0;
    /// Replaces the command rules with those of an XML grammar file. A file
    /// that does not parse or does not compile fails and leaves no rules.
    virtual GrammarLoad loadCommandsFromFile(const QString& path, bool dynamic) = 0;
    /// ruleId 0 switches every top-level rule; state 1 active, 0 inactive.
    virtual bool setRuleIdState(int ruleId, int state) = 0;
    /// 1 enabled, 0 disabled: a disabled grammar hears nothing.
    virtual void setState(int state) = 0;
    virtual int state() const = 0;
    /// Rule names in file order.
    virtual QStringList rules() const = 0;
    virtual bool dictationLoad() = 0;
    /// 1 listens for dictation, 0 stops.
    virtual bool dictationSetState(int state) = 0;
    virtual bool dictationUnload() = 0;
};

/// A shared recognition context: one of several listeners on the one
/// microphone. Results go to the context whose grammar matched.
class RecoContext {
public:
    virtual ~RecoContext() = default;
    virtual void setEvents(RecoEvents events) = 0;
    /// Creates the grammar with id, or returns the existing one; the
    /// context owns it. Never null.
    virtual RecoGrammar* createGrammar(int id) = 0;
};

/// The speech engine: one voice, any number of shared recognition
/// contexts, and the engine's own dialogs.
///
/// Threading: every method is called on the GUI thread; the engine may work
/// on its own threads but raises every event on the GUI thread.
/// A missing engine still hands out objects; available() tells whether
/// they do anything, and reason() says why not in one line.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    virtual bool available() const = 0;
    virtual QString reason() const = 0;
    /// Never null: without a working voice, a quiet one (QuietVoice) that
    /// still raises the stream events.
    virtual std::unique_ptr<Voice> createVoice() = 0;
    /// Never null: without speech input, a context that hears nothing.
    virtual std::unique_ptr<RecoContext> createSharedContext() = 0;
    /// Dialog types "AddRemoveWord", "MicTraining", "RecoProfileProperties",
    /// "UserTraining"; extra is the word for "AddRemoveWord".
    virtual bool isUISupported(const QString& type, const QString& extra) = 0;
    /// Shows the dialog modally over owner (may be null) with title.
    virtual bool displayUI(QWidget* owner, const QString& title, const QString& type, const QString& extra) = 0;
};

} // namespace sayo
