#pragma once

#include "VoiceSession.h"
#include "support/SpokenAudio.h"
#include "support/TestDesktopApps.h"

#include <gtest/gtest.h>

namespace sayo::testsupport {

/// Why a voice test cannot run here ("" when it can): it needs the private test desktop and the speech tools.
inline QString voiceTestSkipReason()
{
    if (!insideTestDesktop())
        return QStringLiteral("needs the private test desktop (scripts/test-desktop)");
    return missingSpeechTools();
}

// VoiceSession's steps as test checks, with the reason and Sayo's event lines in the failure message.

inline bool saySpoken(VoiceSession& session, const QString& text)
{
    QString error;
    const bool spoken = session.say(text, &error);
    EXPECT_TRUE(spoken) << error.toStdString() << "\n" << session.transcript().toStdString();
    return spoken;
}

inline void expectEventLine(VoiceSession& session, const QString& line, int timeoutMs = 20000)
{
    EXPECT_TRUE(session.expectLine(line, timeoutMs)) << "no line " << line.toStdString() << " in:\n"
                                                     << session.transcript().toStdString();
}

} // namespace sayo::testsupport
