#include "ScenarioRunner.h"
#include "ScenarioVerbs.h"

namespace sayo {

void addPlayerVerbs(ScenarioRunner&) { }

} // namespace sayo
