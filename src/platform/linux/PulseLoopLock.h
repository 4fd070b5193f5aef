#pragma once

#include <pulse/context.h>
#include <pulse/thread-mainloop.h>

namespace sayo {

/// Holds a PulseAudio threaded mainloop's lock for a scope.
class PulseLoopLock {
public:
    explicit PulseLoopLock(pa_threaded_mainloop* loop)
        : m_loop(loop)
    {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~PulseLoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    PulseLoopLock(const PulseLoopLock&) = delete;
    PulseLoopLock& operator=(const PulseLoopLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

/// Lets a context go without waiting for its server (a frozen one is simply dropped) and nulls it; its state
/// callback is cleared first so nothing calls back into an owner being torn down. The loop's lock must be held.
inline void releasePulseContext(pa_context*& context)
{
    if (!context)
        return;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
}

/// Stops and frees a threaded mainloop and nulls it. Never with its lock held: stopping joins its thread.
inline void freePulseLoop(pa_threaded_mainloop*& loop)
{
    if (!loop)
        return;
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
}

} // namespace sayo
