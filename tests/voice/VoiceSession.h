#pragma once

#include "platform/Types.h"
#include "platform/x11/X11Connection.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace sayo::testsupport {

/// One run of the real `sayo` program inside the private test desktop, listening to a FIFO that a
/// stand-in microphone (sayo-voice-driver) keeps fed with silence and speaks flite audio into.
///
/// Call order: setting() and standIn() before start(); then say(), keys and the waits; the destructor
/// stops Sayo and the microphone. Every folder Sayo uses (program folder, settings, PATH stand-ins) is
/// fresh. GUI thread only; the waits run the Qt event loop, so the processes' output keeps arriving.
class VoiceSession {
public:
    VoiceSession();
    ~VoiceSession();
    VoiceSession(const VoiceSession&) = delete;
    VoiceSession& operator=(const VoiceSession&) = delete;

    /// Stores a setting of application "SAYO" before start, as if a previous run had saved it.
    bool setting(const QString& section, const QString& key, const QString& value);
    /// Puts an executable named program first on Sayo's PATH that only appends a line to a marker file.
    void standIn(const QString& program);
    /// How many times a stand-in has been started so far.
    int standInStarts(const QString& program) const;

    /// Before start: Sayo listens to its default microphone, the desktop's sound server, whose FIFO source the
    /// stand-in microphone feeds, instead of reading the FIFO itself.
    void listenThroughSoundServer() { m_throughSoundServer = true; }
    /// Starts the microphone and Sayo (with arguments added to its command line); false with a reason when either
    /// cannot start.
    bool start(QString* error, const QStringList& arguments = {});

    /// Kills the desktop's sound server and starts it again after downMs (scripts/test-sound-server). False with a
    /// reason when it does not come back.
    static bool restartSoundServer(int downMs, QString* error);
    /// After a restart of the sound server: the stand-in microphone feeds its new FIFO.
    bool reopenMicrophone(QString* error) { return startMicrophone(error); }
    /// The sound server's process id (for kill -STOP), or 0 outside the private desktop.
    static qint64 soundServerPid();
    /// Why the sound server cannot be restarted here ("" when it can).
    static QString soundServerSkipReason();
    /// Sayo's program folder (SAYO_HOME), where it keeps the phrase store.
    QString programFolder() const;
    /// The process id of the running Sayo, or 0.
    qint64 sayoPid() const;

    /// Speaks text (flite voice slt) into the microphone and waits until Sayo has read the whole of it.
    bool say(const QString& text, QString* error);

    /// Searching forward from just after the previous match, waits up to timeoutMs for an event line of
    /// Sayo's that equals line; the match becomes the new starting point.
    bool expectLine(const QString& line, int timeoutMs = 20000);
    /// Event lines from index from on (lineCount() taken earlier marks a point).
    QStringList linesFrom(int from) const;
    int lineCount() const { return static_cast<int>(m_lines.size()); }
    /// Everything Sayo printed on standard error so far, for failure messages.
    QString transcript() const { return m_lines.join(u'\n'); }

    /// Runs the Qt event loop until done() holds; false after timeoutMs.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000);

    /// The X connection of the test (property checks on the real desktop).
    X11Connection& x() { return *m_x; }
    /// The window _NET_ACTIVE_WINDOW names, or 0.
    WindowId activeWindow();
    /// Whether window's _NET_WM_STATE holds the atom named.
    bool hasState(WindowId window, const char* state);

private:
    void readErrors();
    void readDriver();
    QString markerPath(const QString& program) const;
    bool startMicrophone(QString* error);

    QTemporaryDir m_root;
    std::unique_ptr<X11Connection> m_x;
    std::unique_ptr<QProcess> m_driver;
    std::unique_ptr<QProcess> m_sayo;
    QStringList m_lines;
    QByteArray m_errorBuffer;
    QStringList m_driverLines;
    QByteArray m_driverBuffer;
    int m_cursor = 0; // the next line expectLine looks at
    int m_clips = 0;
    bool m_throughSoundServer = false;
};

} // namespace sayo::testsupport
