#pragma once

#include "VoiceSession.h"

#include <gtest/gtest.h>

namespace sayo::testsupport {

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
