#pragma once

#include <array>
#include <optional>

namespace sayo {

/// One mixer control as the device describes it.
struct MixerControl {
    int id = 0;
    int type = 0;
    long minimum = 0;
    long maximum = 0;
};

namespace mixer {
// Line component types and control types of the 14-slot control table.
enum LineType : int {
    DstSpeakers = 4,
    SrcLine = 4098,
    SrcMicrophone = 4099,
    SrcSynthesizer = 4100,
    SrcCompactDisc = 4101,
    SrcWaveOut = 4104,
    SrcAuxiliary = 4105,
};
enum ControlType : int { Volume = 0x50030001, Mute = 0x20010002 };

struct Slot {
    int line;
    int control;
};

/// Slots 0-6: the volume of seven lines; 7-13: the mute of the same lines.
constexpr std::array<Slot, 14> SlotTable{{
    {DstSpeakers, Volume},
    {SrcLine, Volume},
    {SrcMicrophone, Volume},
    {SrcSynthesizer, Volume},
    {SrcCompactDisc, Volume},
    {SrcWaveOut, Volume},
    {SrcAuxiliary, Volume},
    {DstSpeakers, Mute},
    {SrcLine, Mute},
    {SrcMicrophone, Mute},
    {SrcSynthesizer, Mute},
    {SrcCompactDisc, Mute},
    {SrcWaveOut, Mute},
    {SrcAuxiliary, Mute},
}};
constexpr int SpeakersMuteSlot = 7;
} // namespace mixer

/// A sound mixer device: open one, look up a line's control by type, and
/// read or write a control's single value. The slot table above and its
/// scaling rules are applied by the caller. GUI thread only; no method throws.
/// Call order: deviceCount / open, then findControl / value / setValue,
/// then close. Calls on a closed mixer fail.
///
/// open() fixes which output and input a line stands for: where the system
/// has several (a sound server's sinks), a line is the one that was the
/// default when the mixer opened, and it stays that one until close even
/// when the default changes meanwhile (headphones plugged in), so a value
/// saved after open is put back where it was read. When that output or input
/// has gone, its controls fail instead of touching another one.
class Mixer {
public:
    virtual ~Mixer() = default;
    virtual int deviceCount() = 0;
    /// Opens device n (0-based); false when it does not exist or cannot open.
    virtual bool open(int device) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    /// The control of type controlType on the line of type lineType, if both exist.
    virtual std::optional<MixerControl> findControl(int lineType, int controlType) = 0;
    virtual std::optional<long> value(int controlId) = 0;
    virtual bool setValue(int controlId, long value) = 0;
};

} // namespace sayo
