#pragma once

namespace sayo {

class ScenarioRunner;

// Each feature adds its scenario verbs and checks in a file of its own.

/// say, say-low, tray, menu, pointer.
void addListeningVerbs(ScenarioRunner& runner);
/// click, tree-doubleclick, tree-expand, resize, close.
void addFormVerbs(ScenarioRunner& runner);
/// Verbs of the command grammars and built-in commands.
void addCommandVerbs(ScenarioRunner& runner);
/// hypothesis, dictate, mixer, and the checks ghost, hypothesis, mixer.
void addDictationVerbs(ScenarioRunner& runner);
/// doubleclick, control-array clicks, edits and selections, check box.
void addCorrectionVerbs(ScenarioRunner& runner);

} // namespace sayo
