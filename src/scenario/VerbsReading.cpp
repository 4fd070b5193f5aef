#include "ScenarioRunner.h"
#include "ScenarioVerbs.h"

namespace sayo {

void addReadingVerbs(ScenarioRunner&) { }

} // namespace sayo
