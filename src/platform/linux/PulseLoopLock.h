#pragma once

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

} // namespace sayo
