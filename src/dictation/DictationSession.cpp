#include "DictationSession.h"

namespace sayo {

DictationSession::DictationSession(const QString& programFolder)
    : store(programFolder)
    , recorder(delivery, ghost, store)
{
}

} // namespace sayo
