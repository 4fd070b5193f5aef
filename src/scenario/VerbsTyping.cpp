#include "ScenarioRunner.h"
#include "ScenarioVerbs.h"

namespace sayo {

void addTypingVerbs(ScenarioRunner&) { }

} // namespace sayo
