// Scenario verbs of the command grammars and the built-in commands.
#include "ScenarioRunner.h"
#include "ScenarioVerbs.h"

namespace sayo {

void addCommandVerbs(ScenarioRunner&) {}

} // namespace sayo
