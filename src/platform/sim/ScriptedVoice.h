#pragma once

#include "platform/Clock.h"
#include "platform/SpeechEngine.h"
#include "platform/Trace.h"

#include <functional>
#include <memory>
#include <utility>

namespace sayo::scripted {

/// The scripted engine's voice: it keeps the timeline of speech on clock at
/// msPerWord per word and raises StartStream, Sentence, Word and EndStream
/// through Clock::post when their time has come. Every call is passed to
/// record as one line (without a prefix); each speak is also traced as
/// `speak FLAGS "TEXT"`. GUI thread only; clock and trace must outlive it.
std::unique_ptr<Voice> makeScriptedVoice(
    Clock& clock, Trace& trace, int msPerWord, std::function<void(const QString&)> record);

} // namespace sayo::scripted
