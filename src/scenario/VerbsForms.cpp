// Scenario verbs that work Sayo's own windows: clicks, the command tree,
// resizing and closing.
#include "ScenarioRunner.h"
#include "ScenarioVerbs.h"

namespace sayo {

void addFormVerbs(ScenarioRunner&) {}

} // namespace sayo
