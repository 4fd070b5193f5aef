/*
 * Runs PulseMixer against a private PulseAudio daemon started per test and checks every effect
 * with pactl against the same socket. SoundServer owns the daemon, its temporary runtime folder
 * and its captured log, and tests call stop or freeze on it to play a server that leaves or hangs.
 * SilentSocket stands in for a server that accepts connections but never speaks. Each test builds
 * a mixer on the server's address, must open device 0 before any call, and compares what the mixer
 * reports with what pactl says the server holds.
 */
#include "platform/linux/PulseMixer.h"
#include "support/QtTestApp.h"
#include "support/RecordedVoice.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

#include <csignal>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace sayo;
using testsupport::EnvOverride;

namespace {

/// A PulseAudio daemon of our own in a temporary folder: a null sink as
/// default sink and, when asked, a FIFO source as microphone. Without it the
/// default source is the sink's monitor.
class SoundServer {
public:
    explicit SoundServer(bool withMicrophone)
    {
        testsupport::qtTestApp();
        // Runtime and home folders point into the temporary folder, so the daemon's socket, cookie
        // and state files live and die with m_dir.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", m_dir.path());
        env.insert("HOME", m_dir.path());
        // Off the session bus, so the desktop's own sound server does not make it quit.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_dir.filePath("no-bus"));
        env.remove("DISPLAY");
        m_process.setProcessEnvironment(env);
        // Merged channels put the stderr log into the same stream that waitForStartup scans and
        // that log() returns for failed assertions.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // -n skips the default script, so only the modules listed here load; the idle and exit
        // options keep the daemon alive between a test's calls; anonymous auth lets the mixer and
        // pactl connect without the cookie.
        QStringList args{"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
            "--log-target=stderr", "--log-level=info", "-L",
            "module-native-protocol-unix auth-anonymous=1 socket=" + socketPath(), "-L",
            "module-null-sink sink_name=sayo_null"};
        // The pipe source is mono at 16 kHz, so a source volume query lists a single channel,
        // whereas the null sink's volume lists two.
        if (withMicrophone)
            args << "-L"
                 << "module-pipe-source source_name=sayo_mic format=s16le rate=16000 channels=1 file="
                    + m_dir.filePath("mic.fifo");
        m_process.start("pulseaudio", args);
        waitForStartup();
    }
    ~SoundServer() { stop(); }

    // False when startup never logged its completion line or after stop; REQUIRE_SERVER then fails
    // the test and prints log().
    bool running() const { return m_running; }
    QString address() const { return "unix:" + socketPath(); }
    QString log() const { return QString::fromLocal8Bit(m_output); }

    /// pactl against this server; its standard output.
    QString pactl(const QStringList& args) const
    {
        QProcess p;
        p.start("pactl", QStringList{"--server=" + address()} + args);
        p.waitForFinished(10000);
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }

    /// Freezes or thaws the daemon: a frozen server takes connections but never answers.
    void freeze(bool frozen) const { ::kill(static_cast<pid_t>(m_process.processId()), frozen ? SIGSTOP : SIGCONT); }

    // Leaves the server dead and safe to call twice: the NotRunning check turns a second call,
    // including the destructor's after an explicit stop, into a no-op.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // A stopped process leaves SIGTERM pending until it is continued, so it is thawed first;
        // otherwise terminate would only end through the kill fallback after 10 s.
        freeze(false);
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
        m_running = false;
    }

private:
    QString socketPath() const { return m_dir.filePath("native"); }

    // The daemon reports on its log when every module is loaded.
    void waitForStartup()
    {
        // One 20 s budget covers all the reads, not 20 s per read.
        QDeadlineTimer deadline(20000);
        while (!m_output.contains("Daemon startup complete.")) {
            // Returns with m_running still false when no more output arrives before the deadline
            // or the process has exited.
            if (!m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                return;
            m_output += m_process.readAll();
        }
        m_running = true;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_output;
    bool m_running = false;
};

// A socket that takes connections and never answers: a hung server.
class SilentSocket {
public:
    explicit SilentSocket(const QString& path)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = path.toLocal8Bit();
        // qstrncpy truncates to the size of sun_path and keeps the terminating null.
        qstrncpy(addr.sun_path, p.constData(), sizeof addr.sun_path);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The socket listens but never accepts, so a client's connect completes from the kernel
        // backlog and then waits forever for a reply.
        m_ok
            = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(m_fd, 4) == 0;
    }
    ~SilentSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_ok; }

private:
    int m_fd = -1;
    bool m_ok = false;
};

// A macro rather than a function so that ASSERT_TRUE returns from the calling test.
#define REQUIRE_SERVER(server) ASSERT_TRUE((server).running()) << (server).log().toStdString()

TEST(PulseMixer, ControlTableHasSpeakersAndOnlyARealMicrophone)
{
    struct Case {
        bool withMicrophone;
        std::set<int> presentSlots;
    };
    // With the pipe source four table slots have a control; with only the sink's monitor as
    // default source, just two do.
    for (const Case& c : {Case{true, {0, 2, 7, 9}}, Case{false, {0, 7}}}) {
        SCOPED_TRACE(c.withMicrophone ? "with microphone" : "monitor source only");
        SoundServer server(c.withMicrophone);
        REQUIRE_SERVER(server);
        PulseMixer mixer(server.address());
        EXPECT_EQ(mixer.deviceCount(), 1);
        ASSERT_TRUE(mixer.open(0));
        std::set<int> ids;
        // Every slot is checked both ways: present slots must have a control, absent ones must
        // have none.
        for (int slot = 0; slot < static_cast<int>(mixer::SlotTable.size()); ++slot) {
            const auto& s = mixer::SlotTable[static_cast<size_t>(slot)];
            const auto control = mixer.findControl(s.line, s.control);
            ASSERT_EQ(control.has_value(), c.presentSlots.count(slot) == 1) << "slot " << slot;
            if (!control)
                continue;
            EXPECT_EQ(control->type, s.control);
            EXPECT_EQ(control->minimum, 0);
            EXPECT_EQ(control->maximum, s.control == mixer::Mute ? 1 : PulseMixer::VolumeMaximum);
            // insert reports false on a repeated id, so no two slots share a control id.
            EXPECT_TRUE(ids.insert(control->id).second) << "slot " << slot;
            // Ids stay the same from call to call.
            EXPECT_EQ(mixer.findControl(s.line, s.control)->id, control->id);
        }
        EXPECT_FALSE(mixer.findControl(mixer::DstSpeakers, 0x12345678));
    }
}

TEST(PulseMixer, MuteIsReadSetAndRestoredOnTheServer)
{
    SoundServer server(true);
    REQUIRE_SERVER(server);
    PulseMixer mixer(server.address());
    ASSERT_TRUE(mixer.open(0));
    struct Case {
        PulseMixer::ControlId id;
        QStringList query;
    };
    for (const Case& c : {Case{PulseMixer::SpeakersMute, {"get-sink-mute", "@DEFAULT_SINK@"}},
             Case{PulseMixer::MicrophoneMute, {"get-source-mute", "@DEFAULT_SOURCE@"}}}) {
        SCOPED_TRACE(c.id);
        // value returns an optional; both mutes start off on a fresh server.
        const auto saved = mixer.value(c.id);
        ASSERT_EQ(saved, 0L);
        ASSERT_TRUE(mixer.setValue(c.id, 1));
        EXPECT_EQ(server.pactl(c.query), "Mute: yes");
        EXPECT_EQ(mixer.value(c.id), 1L);
        ASSERT_TRUE(mixer.setValue(c.id, *saved));
        EXPECT_EQ(server.pactl(c.query), "Mute: no");
        EXPECT_EQ(mixer.value(c.id), 0L);
        // Out-of-range values are clamped: anything above 1 mutes.
        ASSERT_TRUE(mixer.setValue(c.id, 7));
        EXPECT_EQ(server.pactl(c.query), "Mute: yes");
    }
    // A change made by someone else is seen at once.
    server.pactl({"set-sink-mute", "@DEFAULT_SINK@", "0"});
    EXPECT_EQ(mixer.value(PulseMixer::SpeakersMute), 0L);
}

TEST(PulseMixer, VolumeIsWrittenToEveryChannelAndReadAsTheAverage)
{
    SoundServer server(true);
    REQUIRE_SERVER(server);
    PulseMixer mixer(server.address());
    ASSERT_TRUE(mixer.open(0));

    ASSERT_TRUE(mixer.setValue(PulseMixer::SpeakersVolume, 32768));
    EXPECT_EQ(mixer.value(PulseMixer::SpeakersVolume), 32768L);
    const QString volume = server.pactl({"get-sink-volume", "@DEFAULT_SINK@"});
    // 32768 appears once per channel of the stereo null sink, and it is half of PulseAudio's
    // normal volume of 65536, hence 50%.
    EXPECT_EQ(volume.count("32768 /"), 2) << volume.toStdString();
    EXPECT_EQ(volume.count("50%"), 2) << volume.toStdString();

    server.pactl({"set-sink-volume", "@DEFAULT_SINK@", "20000", "40000"});
    // Two channels at 20000 and 40000 read back as their average, (20000 + 40000) / 2 = 30000.
    EXPECT_EQ(mixer.value(PulseMixer::SpeakersVolume), 30000L);

    struct Case {
        long written;
        long stored;
    };
    // Writes are clamped into 0..VolumeMaximum: -5 is stored as 0, 100000 as the maximum, and 6553
    // passes through unchanged.
    for (const Case& c : {Case{-5, 0}, Case{100000, PulseMixer::VolumeMaximum}, Case{6553, 6553}}) {
        SCOPED_TRACE(c.written);
        ASSERT_TRUE(mixer.setValue(PulseMixer::MicrophoneVolume, c.written));
        EXPECT_EQ(mixer.value(PulseMixer::MicrophoneVolume), c.stored);
        EXPECT_TRUE(server.pactl({"get-source-volume", "@DEFAULT_SOURCE@"}).contains(QString::number(c.stored) + " /"));
    }
}

TEST(PulseMixer, MuteIsRestoredOnTheSinkItWasSetOnAfterTheDefaultChanged)
{
    SoundServer server(false);
    REQUIRE_SERVER(server);
    PulseMixer mixer(server.address());
    ASSERT_TRUE(mixer.open(0));
    ASSERT_TRUE(mixer.setValue(PulseMixer::SpeakersMute, 1));
    ASSERT_EQ(server.pactl({"get-sink-mute", "sayo_null"}), "Mute: yes");

    // Headphones appear and become the default while the speakers are muted.
    ASSERT_FALSE(server.pactl({"load-module", "module-null-sink", "sink_name=headphones"}).isEmpty());
    server.pactl({"set-default-sink", "headphones"});
    ASSERT_EQ(server.pactl({"get-default-sink"}), "headphones");
    // The mixer reads the sink it muted, sayo_null, not the new default, which is why the value
    // still reads 1.
    EXPECT_EQ(mixer.value(PulseMixer::SpeakersMute), 1L);
    ASSERT_TRUE(mixer.setValue(PulseMixer::SpeakersMute, 0));
    EXPECT_EQ(server.pactl({"get-sink-mute", "sayo_null"}), "Mute: no");
    EXPECT_EQ(server.pactl({"get-sink-mute", "headphones"}), "Mute: no");

    // Opening again follows the new default.
    mixer.close();
    ASSERT_TRUE(mixer.open(0));
    ASSERT_TRUE(mixer.setValue(PulseMixer::SpeakersMute, 1));
    EXPECT_EQ(server.pactl({"get-sink-mute", "headphones"}), "Mute: yes");
    EXPECT_EQ(server.pactl({"get-sink-mute", "sayo_null"}), "Mute: no");
}

// The user muted sayo_null before the mixer ever touched it; after the headphones go away, the
// restore must fail rather than unmute sayo_null, so the user's own mute survives.
TEST(PulseMixer, SinkThatWentAwayFailsTheRestoreAndNoOtherSinkIsTouched)
{
    SoundServer server(false);
    REQUIRE_SERVER(server);
    const QString module = server.pactl({"load-module", "module-null-sink", "sink_name=headphones"});
    ASSERT_FALSE(module.isEmpty());
    server.pactl({"set-default-sink", "headphones"});
    server.pactl({"set-sink-mute", "sayo_null", "1"}); // the user's own choice
    PulseMixer mixer(server.address());
    ASSERT_TRUE(mixer.open(0));
    ASSERT_TRUE(mixer.setValue(PulseMixer::SpeakersMute, 1));
    ASSERT_EQ(server.pactl({"get-sink-mute", "headphones"}), "Mute: yes");

    // The headphones are unplugged: the default falls back to the speakers.
    server.pactl({"unload-module", module});
    ASSERT_EQ(server.pactl({"get-default-sink"}), "sayo_null");
    EXPECT_FALSE(mixer.setValue(PulseMixer::SpeakersMute, 0));
    // value yields no value, rather than reading the fallback default sink.
    EXPECT_FALSE(mixer.value(PulseMixer::SpeakersMute));
    EXPECT_EQ(server.pactl({"get-sink-mute", "sayo_null"}), "Mute: yes");
}

TEST(PulseMixer, OnlyDeviceZeroOpensAndAClosedMixerRefusesCalls)
{
    SoundServer server(true);
    REQUIRE_SERVER(server);
    PulseMixer mixer(server.address());
    // Both neighbours of 0 are refused and leave the mixer closed.
    for (int device : {-1, 1}) {
        EXPECT_FALSE(mixer.open(device)) << device;
        EXPECT_FALSE(mixer.isOpen());
    }
    EXPECT_FALSE(mixer.findControl(mixer::DstSpeakers, mixer::Mute));

    ASSERT_TRUE(mixer.open(0));
    EXPECT_TRUE(mixer.isOpen());
    // 99 is not a known control id, so an open mixer still refuses it.
    EXPECT_FALSE(mixer.value(99));
    EXPECT_FALSE(mixer.setValue(99, 1));
    mixer.close();
    EXPECT_FALSE(mixer.isOpen());
    EXPECT_FALSE(mixer.findControl(mixer::DstSpeakers, mixer::Mute));
    EXPECT_FALSE(mixer.value(PulseMixer::SpeakersMute));
    EXPECT_FALSE(mixer.setValue(PulseMixer::SpeakersMute, 1));
    // None of the refused calls reached the server.
    EXPECT_EQ(server.pactl({"get-sink-mute", "@DEFAULT_SINK@"}), "Mute: no");
}

TEST(PulseMixer, UserServerComesFromTheEnvironment)
{
    SoundServer server(true);
    REQUIRE_SERVER(server);
    QTemporaryDir empty;
    struct Case {
        QString address;
        int devices;
    };
    for (const Case& c : {Case{server.address(), 1}, Case{"unix:" + empty.filePath("no-such-socket"), 0}}) {
        SCOPED_TRACE(c.address.toStdString());
        // The default-constructed mixer takes its server from PULSE_SERVER, set only for this loop
        // iteration; a socket path that does not exist yields no device and no open.
        EnvOverride env("PULSE_SERVER", c.address.toLocal8Bit());
        PulseMixer mixer;
        EXPECT_EQ(mixer.deviceCount(), c.devices);
        EXPECT_EQ(mixer.open(0), c.devices == 1);
        EXPECT_EQ(mixer.isOpen(), c.devices == 1);
    }
}

TEST(PulseMixer, ServerThatGoesAwayMakesCallsFail)
{
    SoundServer server(true);
    REQUIRE_SERVER(server);
    PulseMixer mixer(server.address());
    ASSERT_TRUE(mixer.open(0));
    ASSERT_TRUE(mixer.value(PulseMixer::SpeakersMute));

    server.stop();
    EXPECT_FALSE(mixer.value(PulseMixer::SpeakersMute));
    EXPECT_FALSE(mixer.setValue(PulseMixer::SpeakersMute, 1));
    EXPECT_FALSE(mixer.findControl(mixer::DstSpeakers, mixer::Volume));
    // Even the device count drops to 0 once the server is gone, and reopening after close fails
    // too.
    EXPECT_EQ(mixer.deviceCount(), 0);
    mixer.close();
    EXPECT_FALSE(mixer.open(0));
}

TEST(PulseMixer, ServerThatStopsAnsweringFailsTheCallAndMayComeBack)
{
    SoundServer server(true);
    REQUIRE_SERVER(server);
    PulseMixer mixer(server.address());
    ASSERT_TRUE(mixer.open(0));

    server.freeze(true);
    // The call gives up on the frozen server instead of blocking the test.
    EXPECT_FALSE(mixer.value(PulseMixer::SpeakersMute));
    server.freeze(false);
    // The late answer to the abandoned request is dropped; the connection still works.
    EXPECT_EQ(mixer.value(PulseMixer::SpeakersMute), 0L);
    EXPECT_TRUE(mixer.setValue(PulseMixer::SpeakersMute, 1));
    EXPECT_EQ(server.pactl({"get-sink-mute", "@DEFAULT_SINK@"}), "Mute: yes");
}

TEST(PulseMixer, HungServerDoesNotHangTheCaller)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("native");
    SilentSocket silent(path);
    ASSERT_TRUE(silent.ok());
    PulseMixer mixer("unix:" + path);
    // open must fail within bounded time against a server that accepts but never answers, leaving
    // the mixer closed.
    EXPECT_FALSE(mixer.open(0));
    EXPECT_FALSE(mixer.isOpen());
}

} // namespace
