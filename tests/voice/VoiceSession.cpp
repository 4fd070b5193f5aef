/*
 * Drives one run of the sayo program for voice tests. The constructor makes a fresh temporary root
 * with home, config and bin folders and opens the X connection. start() makes the microphone FIFO
 * unless the sound server is used, starts the voice driver, then launches Sayo with an environment
 * pointing into that root. Sayo's standard error and the driver's standard output reach m_lines
 * and m_driverLines through readyRead slots, so say() and expectLine() see new lines only while
 * waitFor runs the event loop. The destructor stops Sayo first, then asks the driver to quit and
 * ends it.
 */
#include "VoiceSession.h"

#include "platform/linux/IniSettingsStore.h"
#include "support/QtTestApp.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <algorithm>

namespace sayo::testsupport {

namespace {

// Bounds each process start, each of the two waits in stopProcess and the wait for the pid helper.
constexpr int StopTimeoutMs = 5000;

QString sayoProgram()
{
    // SAYO_PROGRAM and SAYO_VOICE_DRIVER must be string-literal macros when this file is compiled.
    return QStringLiteral(SAYO_PROGRAM);
}

QString driverProgram()
{
    return QStringLiteral(SAYO_VOICE_DRIVER);
}

QString soundServerHelper()
{
    // Empty when the variable is unset; the static sound-server methods treat empty as no sound
    // server.
    return qEnvironmentVariable("SAYO_TEST_SOUND_SERVER");
}

// Splits complete lines off buffer.
QStringList takeLines(QByteArray& buffer)
{
    QStringList lines;
    qsizetype end;
    // Only complete lines are taken: from "a\nb\npar" it returns "a" and "b" and leaves "par" in
    // buffer for the next read.
    while ((end = buffer.indexOf('\n')) >= 0) {
        lines << QString::fromUtf8(buffer.left(end));
        buffer.remove(0, end + 1);
    }
    return lines;
}

void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Asks the process to end first; if it has not ended after 5 s it is killed, so a stop takes
    // at most about 10 s.
    process.terminate();
    if (!process.waitForFinished(StopTimeoutMs)) {
        process.kill();
        process.waitForFinished(StopTimeoutMs);
    }
}

} // namespace

VoiceSession::VoiceSession()
{
    qtTestApp();
    for (const char* dir : {"home", "config", "bin"})
        QDir(m_root.path()).mkpath(QString::fromLatin1(dir));
    QString reason;
    // The failure reason is dropped; m_x stays null and start() reports "no X display".
    m_x = X11Connection::open(QByteArray(), &reason);
}

VoiceSession::~VoiceSession()
{
    if (m_sayo)
        stopProcess(*m_sayo);
    // The driver gets "quit" and end of input before the stop wait, giving it a chance to exit by
    // itself.
    if (m_driver) {
        m_driver->write("quit\n");
        m_driver->closeWriteChannel();
        stopProcess(*m_driver);
    }
}

bool VoiceSession::setting(const QString& section, const QString& key, const QString& value)
{
    // Writes under the config folder that start() hands to Sayo as SAYO_CONFIG_HOME, so the value
    // is there when Sayo launches.
    IniSettingsStore store(m_root.filePath(QStringLiteral("config")), m_root.filePath(QStringLiteral("autostart")));
    return store.setValue(QStringLiteral("SAYO"), section, key, value);
}

QString VoiceSession::markerPath(const QString& program) const
{
    return m_root.filePath(program + QStringLiteral(".started"));
}

void VoiceSession::standIn(const QString& program)
{
    QFile script(m_root.filePath(QStringLiteral("bin/") + program));
    if (!script.open(QIODevice::WriteOnly))
        return;
    // Each run appends one line with a timestamp (seconds plus six more digits from date) and its
    // arguments; the path is single-quoted for the shell.
    script.write("#!/bin/sh\necho \"$(date +%s%6N) $*\" >>'" + QFile::encodeName(markerPath(program)) + "'\n");
    script.close();
    // Adds the owner's execute bit so the shell script can be run from PATH.
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
}

int VoiceSession::standInStarts(const QString& program) const
{
    QFile marker(markerPath(program));
    if (!marker.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<int>(marker.readAll().count('\n'));
}

QString VoiceSession::programFolder() const
{
    return m_root.filePath(QStringLiteral("home"));
}

qint64 VoiceSession::sayoPid() const
{
    // 0 both before start() and after Sayo has exited.
    return m_sayo && m_sayo->state() != QProcess::NotRunning ? m_sayo->processId() : 0;
}

bool VoiceSession::start(QString* error, const QStringList& arguments)
{
    // error is written through without a check, so callers must pass a non-null pointer.
    if (!m_root.isValid() || !m_x) {
        *error = QStringLiteral("no temporary folder or no X display");
        return false;
    }
    const QString fifo = m_root.filePath(QStringLiteral("mic.fifo"));
    // mkfifo fails when mic.fifo already exists, so in FIFO mode start() succeeds only once per
    // session.
    if (!m_throughSoundServer && QProcess::execute(QStringLiteral("mkfifo"), {fifo}) != 0) {
        *error = QStringLiteral("cannot make the microphone FIFO");
        return false;
    }
    if (!startMicrophone(error))
        return false;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SAYO_HOME"), programFolder());
    env.insert(QStringLiteral("SAYO_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("SAYO_DEBUG"), QStringLiteral("1"));
    env.insert(
        QStringLiteral("PATH"), m_root.filePath(QStringLiteral("bin")) + u':' + env.value(QStringLiteral("PATH")));
    env.remove(QStringLiteral("SAYO_AUDIO_IN"));
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP")); // the stand-ins come first whatever the desktop
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    m_sayo = std::make_unique<QProcess>();
    m_sayo->setProcessEnvironment(env);
    // Sayo's standard output is discarded; its event lines are read from standard error.
    m_sayo->setStandardOutputFile(QProcess::nullDevice());
    // m_sayo is the context object, so the connection ends when the process object is destroyed.
    QObject::connect(m_sayo.get(), &QProcess::readyReadStandardError, m_sayo.get(), [this] { readErrors(); });
    // With the sound server, no --audio-in is passed, so Sayo uses its default microphone.
    const QStringList audioIn = m_throughSoundServer ? QStringList{} : QStringList{QStringLiteral("--audio-in"), fifo};
    m_sayo->start(sayoProgram(), audioIn + arguments);
    if (!m_sayo->waitForStarted(StopTimeoutMs)) {
        *error = QStringLiteral("sayo did not start: ") + m_sayo->errorString();
        return false;
    }
    return true;
}

bool VoiceSession::startMicrophone(QString* error)
{
    const QString fifo = m_throughSoundServer ? qEnvironmentVariable("SAYO_TEST_MIC_FIFO")
                                              : m_root.filePath(QStringLiteral("mic.fifo"));
    // A restart through reopenMicrophone shuts the old driver down the same way the destructor
    // does.
    if (m_driver) {
        m_driver->write("quit\n");
        m_driver->closeWriteChannel();
        stopProcess(*m_driver);
    }
    // Clearing old lines makes say() wait only for replies from the new driver.
    m_driverLines.clear();
    m_driverBuffer.clear();
    m_driver = std::make_unique<QProcess>();
    // The driver's standard error goes straight to the test's; only its standard output is parsed.
    m_driver->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(m_driver.get(), &QProcess::readyReadStandardOutput, m_driver.get(), [this] { readDriver(); });
    m_driver->start(driverProgram(), {QStringLiteral("feed"), fifo});
    if (!m_driver->waitForStarted(StopTimeoutMs)) {
        *error = QStringLiteral("the microphone did not start: ") + m_driver->errorString();
        return false;
    }
    return true;
}

QString VoiceSession::soundServerSkipReason()
{
    // Both the helper and the FIFO variable must be set for a restart to be possible.
    if (soundServerHelper().isEmpty() || qEnvironmentVariable("SAYO_TEST_MIC_FIFO").isEmpty())
        return QStringLiteral("needs the sound server of scripts/test-desktop");
    return {};
}

qint64 VoiceSession::soundServerPid()
{
    if (soundServerHelper().isEmpty())
        return 0;
    QProcess helper;
    helper.start(soundServerHelper(), {QStringLiteral("pid")});
    if (!helper.waitForFinished(StopTimeoutMs) || helper.exitCode() != 0)
        return 0;
    // toLongLong yields 0 on unparsable output, the same value as "no sound server".
    return helper.readAllStandardOutput().trimmed().toLongLong();
}

bool VoiceSession::restartSoundServer(int downMs, QString* error)
{
    QProcess helper;
    helper.setProcessChannelMode(QProcess::MergedChannels);
    // The helper takes seconds: 1500 ms becomes "1.5".
    helper.start(soundServerHelper(), {QStringLiteral("restart"), QString::number(downMs / 1000.0)});
    // The daemon it starts keeps no pipe of ours open, so the helper's end is seen at once.
    if (!helper.waitForFinished(60000) || helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0) {
        *error = QStringLiteral("the sound server did not restart: ") + QString::fromUtf8(helper.readAll()).trimmed();
        return false;
    }
    return true;
}

bool VoiceSession::say(const QString& text, QString* error)
{
    // Each clip gets its own path (clip1.wav, clip2.wav, ...), so driver replies can be matched to
    // this clip.
    const QString wav = m_root.filePath(QStringLiteral("clip%1.wav").arg(++m_clips));
    if (QProcess::execute(QStringLiteral("flite"),
            {QStringLiteral("-voice"), QStringLiteral("slt"), QStringLiteral("-t"), text, QStringLiteral("-o"), wav})
        != 0) {
        *error = QStringLiteral("flite failed on \"%1\"").arg(text);
        return false;
    }
    // Dereferences m_driver, so say() needs a successful start() first.
    m_driver->write(QStringLiteral("say %1\n").arg(wav).toUtf8());
    QString outcome;
    waitFor([&] {
        for (const QString& line : std::as_const(m_driverLines)) {
            // The trailing blank after the path keeps a reply for clip1.wav from matching
            // clip10.wav; the last matching line wins.
            if (line.startsWith(QStringLiteral("spoken ") + wav + u' ')
                || line.startsWith(QStringLiteral("error ") + wav + u' '))
                outcome = line;
        }
        // Stops early when the driver exits; otherwise the default 20 s timeout applies.
        return !outcome.isEmpty() || m_driver->state() == QProcess::NotRunning;
    });
    if (outcome.startsWith(QLatin1String("spoken ")))
        return true;
    *error = !outcome.isEmpty() ? outcome : QStringLiteral("Sayo did not read \"%1\" from its microphone").arg(text);
    return false;
}

bool VoiceSession::expectLine(const QString& line, int timeoutMs)
{
    return waitFor(
        [&] {
            // After a match at index 4, m_cursor becomes 5, so the same line must be printed again
            // to match a second time.
            const auto from = m_lines.cbegin() + std::min<qsizetype>(m_cursor, m_lines.size());
            const auto found = std::find(from, m_lines.cend(), line);
            if (found == m_lines.cend())
                return false;
            m_cursor = static_cast<int>(found - m_lines.cbegin()) + 1;
            return true;
        },
        timeoutMs);
}

QStringList VoiceSession::linesFrom(int from) const
{
    return m_lines.mid(from);
}

bool VoiceSession::waitFor(const std::function<bool()>& done, int timeoutMs)
{
    return runEventsUntil(done, timeoutMs);
}

WindowId VoiceSession::activeWindow()
{
    const auto ids = m_x->longs(m_x->root(), m_x->atom("_NET_ACTIVE_WINDOW"), m_x->atom("WINDOW"));
    // The first id the property holds, or 0 when the root window has no such property.
    return ids.empty() ? 0 : ids.front();
}

bool VoiceSession::hasState(WindowId window, const char* state)
{
    const auto atoms = m_x->longs(window, m_x->atom("_NET_WM_STATE"), m_x->atom("ATOM"));
    // Compares interned atom ids, so the state is looked up by name on each call.
    return std::find(atoms.begin(), atoms.end(), m_x->atom(state)) != atoms.end();
}

void VoiceSession::readErrors()
{
    m_errorBuffer += m_sayo->readAllStandardError();
    // An unfinished last line stays in m_errorBuffer until the rest of it arrives.
    m_lines += takeLines(m_errorBuffer);
}

void VoiceSession::readDriver()
{
    m_driverBuffer += m_driver->readAllStandardOutput();
    m_driverLines += takeLines(m_driverBuffer);
}

} // namespace sayo::testsupport
