#pragma once

#include "MuteGuard.h"
#include "platform/Mixer.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct pa_threaded_mainloop;
struct pa_context;

namespace sayo {

/// The sound server (PulseAudio protocol) as mixer device 0. The speakers
/// destination is the server's default sink and the microphone its default
/// source (a sink monitor does not count as a microphone); each has a
/// volume control (0..VolumeMaximum, the server's 100 %) and a mute control
/// (0..1). Every other line of the slot table is absent. The default devices
/// are looked up by open() and remembered by name: until close, every call
/// reaches that sink and source even after the default changed, and fails
/// once the device is gone (no other device is touched then).
///
/// Each call talks to the server synchronously and gives up after about two
/// seconds, so a hung server cannot hang Sayo. A lost connection makes calls
/// fail; the next call tries to reconnect once. GUI thread only; nothing
/// throws. Call order as for Mixer: deviceCount / open, then findControl /
/// value / setValue, then close (the destructor closes too).
class PulseMixer : public Mixer {
public:
    /// Stable control ids returned by findControl.
    enum ControlId : int { SpeakersVolume = 1, SpeakersMute = 2, MicrophoneVolume = 3, MicrophoneMute = 4 };
    static constexpr long VolumeMaximum = 65536;

    /// server: a server address as libpulse takes it ("unix:/path/native");
    /// empty means the user's server (PULSE_SERVER, client.conf, the default).
    explicit PulseMixer(QString server = {});
    ~PulseMixer() override;
    PulseMixer(const PulseMixer&) = delete;
    PulseMixer& operator=(const PulseMixer&) = delete;

    /// 1 when a sound server answers, else 0. Connects on demand and drops
    /// the connection again unless the mixer is open.
    int deviceCount() override;
    /// Only device 0 exists; opening it connects to the server and remembers the default sink and source.
    bool open(int device) override;
    /// Disconnects from the server.
    void close() override;
    bool isOpen() const override { return m_open; }
    /// Present only when the line's device exists on the server right now.
    std::optional<MixerControl> findControl(int lineType, int controlType) override;
    /// Volume: the average of the channels; mute: 0 or 1. Clamped to the range.
    std::optional<long> value(int controlId) override;
    /// Volume is written to every channel; the value is clamped to the range.
    /// False when the server refuses or does not answer. Muting the speakers
    /// when they were not muted starts a MuteGuard, so they are unmuted even
    /// if Sayo dies before it puts the mute back; writing the mute 0 or
    /// close() lets the guard go.
    bool setValue(int controlId, long value) override;

private:
    bool connectToServer();
    void disconnect();
    /// Connected and ready, reconnecting once when the connection was lost.
    bool ensureConnected();
    /// The name open() remembered for the sink or the source; empty when there was none.
    const QByteArray& deviceName(bool sink) const { return sink ? m_sinkName : m_sourceName; }

    QString m_server;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_open = false;
    QByteArray m_sinkName;
    QByteArray m_sourceName;
    MuteGuard m_muteGuard;
};

} // namespace sayo
