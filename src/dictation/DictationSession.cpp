/*
 * Creates the one dictation session from the data folder on the first App::dictation() call; the
 * recorder is built after the delivery state, ghost document and store it is given.
 */
#include "DictationSession.h"

#include "core/App.h"

namespace sayo {

DictationSession::DictationSession(const QString& programFolder)
    : store(programFolder)
    , recorder(delivery, ghost, store)
{
}

DictationSession& App::dictation()
{
    if (!m_dictation)
        m_dictation = std::make_shared<DictationSession>(paths.dataDir);
    return *m_dictation;
}

} // namespace sayo
