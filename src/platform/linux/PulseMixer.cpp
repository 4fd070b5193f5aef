/*
 * Presents the sound server's default sink and source as a two-line mixer, using libpulse's
 * threaded mainloop. Each public call first makes sure the context is ready and takes the loop
 * lock. It then issues one asynchronous request and blocks in waitUntil until the callback marks
 * its Call done, the context dies, or a two-second timer fires. A request that times out is
 * cancelled, so its callback cannot touch the Call on the stack. open() resolves the default
 * device names once; every later read or write queries that named device again for its index,
 * volume and mute. A speakers mute arms the MuteGuard before the write.
 */
#include "PulseMixer.h"

#include "PulseLoopLock.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/rtclock.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>
#include <pulse/volume.h>

#include <algorithm>
#include <utility>

namespace sayo {

namespace {

// A hung server must not hang the GUI thread for long.
constexpr pa_usec_t CallTimeout = 2 * PA_USEC_PER_SEC;

// One synchronous request: the mainloop thread fills it and signals.
struct Call {
    // loop is the mainloop to signal. done is set by whichever callback finishes the request; ok
    // is set only by a completion callback.
    explicit Call(pa_threaded_mainloop* l)
        : loop(l)
    {
    }
    pa_threaded_mainloop* loop;
    bool done = false;
    bool ok = false;
};

// One sink or source as the server reported it. index addresses the writes, volume's channel count
// shapes a written volume, and monitor marks a source that monitors a sink.
struct Device {
    QByteArray name;
    uint32_t index = PA_INVALID_INDEX;
    pa_cvolume volume{};
    bool mute = false;
    bool monitor = false;
};

// device stays empty when the server sent no entry before the end of the list.
struct DeviceCall : Call {
    using Call::Call;
    std::optional<Device> device;
};

// What a control id stands for.
struct Target {
    // sink selects the sink or the source; mute selects the mute control or the volume control.
    bool sink;
    bool mute;
};

void onContextState(pa_context*, void* loop)
{
    // Wakes the GUI thread waiting in pa_threaded_mainloop_wait on every state change, so
    // waitUntil can check again for readiness or failure.
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

void onTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    auto* call = static_cast<Call*>(userdata);
    // Only the timer's own Call is marked done. The request's Call stays not done, which is how
    // finish recognises a time-out.
    call->done = true;
    pa_threaded_mainloop_signal(call->loop, 0);
}

void onSuccess(pa_context*, int success, void* userdata)
{
    auto* call = static_cast<Call*>(userdata);
    call->ok = success != 0;
    call->done = true;
    pa_threaded_mainloop_signal(call->loop, 0);
}

void finishDeviceCall(DeviceCall* call, int eol)
{
    // eol > 0: end of list; eol < 0: the server reported an error (no such device).
    if (eol == 0)
        return;
    // A by-name lookup delivers at most one entry with eol 0, then a final call with eol nonzero.
    // Success needs both a clean end and a received entry.
    call->ok = eol > 0 && call->device.has_value();
    call->done = true;
    pa_threaded_mainloop_signal(call->loop, 0);
}

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    auto* call = static_cast<DeviceCall*>(userdata);
    if (info)
        call->device = Device{info->name, info->index, info->volume, info->mute != 0, false};
    finishDeviceCall(call, eol);
}

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    auto* call = static_cast<DeviceCall*>(userdata);
    if (info)
        call->device
            = Device{info->name, info->index, info->volume, info->mute != 0, info->monitor_of_sink != PA_INVALID_INDEX};
    finishDeviceCall(call, eol);
}

bool contextAlive(pa_context* context)
{
    const pa_context_state_t state = pa_context_get_state(context);
    // Connecting and authorizing states count as alive, so waitUntil keeps waiting through
    // connection setup.
    return state != PA_CONTEXT_FAILED && state != PA_CONTEXT_TERMINATED;
}

// Lock held. Waits until finished() holds, the context dies or the time-out passes.
template <class Finished> void waitUntil(pa_threaded_mainloop* loop, pa_context* context, Finished finished)
{
    Call timer(loop);
    // If the timer event cannot be created, there is no wait at all: the request's Call stays not
    // done, and the caller treats it as failed.
    pa_time_event* event = pa_context_rttime_new(context, pa_rtclock_now() + CallTimeout, onTimeout, &timer);
    if (!event)
        return;
    // The wait releases the lock while asleep. Each signal (a state change, a callback or the
    // timer) tests all three exit conditions again.
    while (!finished() && !timer.done && contextAlive(context))
        pa_threaded_mainloop_wait(loop);
    // The event is freed while the lock is still held, so onTimeout cannot fire later against the
    // timer Call that is about to go out of scope.
    pa_threaded_mainloop_get_api(loop)->time_free(event);
}

// Lock held. Waits for op's callback to fill call; cancels it when it never comes,
// so the callback cannot touch call after we return.
bool finish(pa_threaded_mainloop* loop, pa_context* context, pa_operation* op, Call& call)
{
    if (!op)
        return false;
    waitUntil(loop, context, [&call] { return call.done; });
    if (!call.done)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    // A time-out or a dead context leaves done false, so the result is false either way.
    return call.done && call.ok;
}

std::optional<Target> targetOf(int controlId)
{
    switch (controlId) {
    case PulseMixer::SpeakersVolume: return Target{true, false};
    case PulseMixer::SpeakersMute: return Target{true, true};
    case PulseMixer::MicrophoneVolume: return Target{false, false};
    case PulseMixer::MicrophoneMute: return Target{false, true};
    default: return std::nullopt;
    }
}

// For example, DstSpeakers with Mute gives SpeakersMute, which is 2. Any other line, or any
// control type other than volume or mute, has no id.
std::optional<int> controlIdOf(int lineType, int controlType)
{
    const bool mute = controlType == mixer::Mute;
    if (!mute && controlType != mixer::Volume)
        return std::nullopt;
    if (lineType == mixer::DstSpeakers)
        return mute ? PulseMixer::SpeakersMute : PulseMixer::SpeakersVolume;
    if (lineType == mixer::SrcMicrophone)
        return mute ? PulseMixer::MicrophoneMute : PulseMixer::MicrophoneVolume;
    return std::nullopt;
}

long maximumOf(const Target& target)
{
    // Mute ranges over 0..1. Volume ranges over 0..VolumeMaximum, which is PA_VOLUME_NORM, the
    // server's 100 %.
    return target.mute ? 1 : PulseMixer::VolumeMaximum;
}

// Lock held. The sink or source of that name ("@DEFAULT_SINK@" works too); a monitor is no microphone.
std::optional<Device> queryDevice(pa_threaded_mainloop* loop, pa_context* context, bool sink, const QByteArray& name)
{
    if (name.isEmpty())
        return std::nullopt;
    DeviceCall call(loop);
    pa_operation* op = sink ? pa_context_get_sink_info_by_name(context, name.constData(), onSinkInfo, &call)
                            : pa_context_get_source_info_by_name(context, name.constData(), onSourceInfo, &call);
    // finish succeeds only when device holds a value, so the dereference after || always has a
    // device. A monitor source is refused.
    if (!finish(loop, context, op, call) || call.device->monitor)
        return std::nullopt;
    return call.device;
}

// Lock held.
bool writeControl(
    pa_threaded_mainloop* loop, pa_context* context, const Target& target, const Device& device, long value)
{
    Call call(loop);
    pa_operation* op = nullptr;
    if (target.mute) {
        // Any nonzero value mutes.
        const int mute = value != 0 ? 1 : 0;
        op = target.sink ? pa_context_set_sink_mute_by_index(context, device.index, mute, onSuccess, &call)
                         : pa_context_set_source_mute_by_index(context, device.index, mute, onSuccess, &call);
    } else {
        pa_cvolume volume;
        // Every channel gets the same value, so a stereo sink set to 32768 gets 32768 on both
        // channels and loses any balance. pa_cvolume_set yields null for an invalid channel count
        // or volume.
        if (!pa_cvolume_set(&volume, device.volume.channels, static_cast<pa_volume_t>(value)))
            return false;
        op = target.sink ? pa_context_set_sink_volume_by_index(context, device.index, &volume, onSuccess, &call)
                         : pa_context_set_source_volume_by_index(context, device.index, &volume, onSuccess, &call);
    }
    return finish(loop, context, op, call);
}

} // namespace

PulseMixer::PulseMixer(QString server)
    : m_server(std::move(server))
{
}

PulseMixer::~PulseMixer()
{
    close();
}

int PulseMixer::deviceCount()
{
    // When the mixer is not open, the connection made just for this probe is dropped again.
    const bool answered = ensureConnected();
    if (!m_open)
        disconnect();
    return answered ? 1 : 0;
}

bool PulseMixer::open(int device)
{
    // Closing first also disarms a running guard, so reopening starts with no watcher.
    close();
    if (device != 0)
        return false;
    m_open = ensureConnected();
    if (!m_open) {
        disconnect();
        return false;
    }
    // Restoring must reach the device that was muted, not whatever is the default by then.
    PulseLoopLock lock(m_loop);
    // The special names resolve to the real device names. A missing default leaves an empty name,
    // which queryDevice rejects, so that line's controls stay absent until close.
    const auto sink = queryDevice(m_loop, m_context, true, QByteArrayLiteral("@DEFAULT_SINK@"));
    const auto source = queryDevice(m_loop, m_context, false, QByteArrayLiteral("@DEFAULT_SOURCE@"));
    m_sinkName = sink ? sink->name : QByteArray();
    m_sourceName = source ? source->name : QByteArray();
    return true;
}

void PulseMixer::close()
{
    // The watcher receives the all-clear before the disconnect, so speakers still muted at close
    // stay muted.
    m_muteGuard.disarm();
    m_open = false;
    m_sinkName.clear();
    m_sourceName.clear();
    disconnect();
}

std::optional<MixerControl> PulseMixer::findControl(int lineType, int controlType)
{
    const auto id = controlIdOf(lineType, controlType);
    if (!m_open || !id || !ensureConnected())
        return std::nullopt;
    // An id produced by controlIdOf always has a target, so this dereference cannot be empty.
    const Target target = *targetOf(*id);
    PulseLoopLock lock(m_loop);
    if (!queryDevice(m_loop, m_context, target.sink, deviceName(target.sink)))
        return std::nullopt;
    return MixerControl{*id, controlType, 0, maximumOf(target)};
}

std::optional<long> PulseMixer::value(int controlId)
{
    const auto target = targetOf(controlId);
    if (!m_open || !target || !ensureConnected())
        return std::nullopt;
    PulseLoopLock lock(m_loop);
    const auto device = queryDevice(m_loop, m_context, target->sink, deviceName(target->sink));
    if (!device)
        return std::nullopt;
    if (target->mute)
        return device->mute ? 1L : 0L;
    // A boosted volume reads as the maximum: 98304 (150 %) reads as 65536.
    return std::min(static_cast<long>(pa_cvolume_avg(&device->volume)), VolumeMaximum);
}

bool PulseMixer::setValue(int controlId, long value)
{
    const auto target = targetOf(controlId);
    if (!m_open || !target || !ensureConnected())
        return false;
    // For example, SpeakersVolume 70000 writes 65536, and SpeakersMute 5 writes 1.
    const long clamped = std::clamp(value, 0L, maximumOf(*target));
    std::optional<Device> device;
    {
        // The lock is released before arm(), which can block for up to two seconds while the
        // watcher process starts.
        PulseLoopLock lock(m_loop);
        device = queryDevice(m_loop, m_context, target->sink, deviceName(target->sink));
    }
    if (!device)
        return false;
    // A mute of Sayo's must not outlive Sayo: the watcher is up before the speakers go quiet.
    const bool speakersMute = controlId == SpeakersMute;
    // The guard is armed only when muting speakers that were not muted. If arm() fails, the mute
    // is still written, just without a guard.
    const bool guarding = speakersMute && clamped == 1 && !device->mute && m_muteGuard.arm(device->name, m_server);
    bool written = false;
    {
        PulseLoopLock lock(m_loop);
        written = writeControl(m_loop, m_context, *target, *device, clamped);
    }
    // Any speakers unmute lets the guard go, even when that write failed. So does a mute write
    // that failed after arming.
    if ((guarding && !written) || (speakersMute && clamped == 0))
        m_muteGuard.disarm();
    return written;
}

bool PulseMixer::connectToServer()
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return false;
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
        return false;
    }
    PulseLoopLock lock(m_loop);
    // The early returns from here on leave the loop and context allocated; ensureConnected calls
    // disconnect() after a failure to free them.
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Sayo");
    if (!m_context)
        return false;
    // The loop is passed as userdata, so every state change wakes a waiting caller.
    pa_context_set_state_callback(m_context, onContextState, m_loop);
    // Never start a server of our own: no server means no mixer.
    const QByteArray server = m_server.toLocal8Bit();
    // A null server lets libpulse pick the user's server. Without autospawn, an absent server
    // simply makes the connect fail.
    if (pa_context_connect(m_context, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr)
        < 0)
        return false;
    waitUntil(m_loop, m_context, [this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; });
    return pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

void PulseMixer::disconnect()
{
    if (!m_loop)
        return;
    {
        PulseLoopLock lock(m_loop);
        // The context is released under the lock. The loop is freed only after the lock is
        // dropped, because stopping the loop joins its thread.
        releasePulseContext(m_context);
    }
    freePulseLoop(m_loop);
}

bool PulseMixer::ensureConnected()
{
    // Only a READY context is reused. Any other state, even one still connecting, leads to a full
    // teardown and one fresh connect.
    if (m_loop && m_context) {
        PulseLoopLock lock(m_loop);
        if (pa_context_get_state(m_context) == PA_CONTEXT_READY)
            return true;
    }
    disconnect();
    if (connectToServer())
        return true;
    disconnect();
    return false;
}

} // namespace sayo
