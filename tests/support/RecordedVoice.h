#pragma once

// A voice's events as a test records them, and an environment variable set for the length of a test.
#include "platform/SpeechEngine.h"

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace sayo::testsupport {

/// One event a voice raised.
struct VoiceEvent {
    char kind; // 'S' start, 's' sentence, 'w' word, 'E' end
    int stream;
    qint64 streamPos;
    int pos;
    int length;
};

/// Handlers that append every event to events (which must outlive the voice's use of them); onWord runs after a
/// word was appended.
inline VoiceEvents recordInto(std::vector<VoiceEvent>& events, std::function<void()> onWord = {})
{
    VoiceEvents handlers;
    handlers.startStream = [&events](int n, qint64 p) { events.push_back({'S', n, p, 0, 0}); };
    handlers.word = [&events, onWord](int n, qint64 p, int c, int l) {
        events.push_back({'w', n, p, c, l});
        if (onWord)
            onWord();
    };
    handlers.sentence = [&events](int n, qint64 p, int c) { events.push_back({'s', n, p, c, 0}); };
    handlers.endStream = [&events](int n, qint64 p) { events.push_back({'E', n, p, 0, 0}); };
    return handlers;
}

/// Sets an environment variable until destroyed, then puts back what was there (or removes it).
class EnvOverride {
public:
    EnvOverride(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvOverride()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

/// The sound server address of a machine without one: a voice made meanwhile paces its speech without sound.
inline constexpr const char* NoSoundServer = "unix:/nonexistent/sayo-no-pulse";

} // namespace sayo::testsupport
