#pragma once

class QString;
class QWidget;

namespace sayo {

class ScenarioRunner;

/// The control named by "FORM.CONTROL" or "FORM.CONTROL(INDEX)" (array
/// elements are widgets named "CONTROL(INDEX)") of a loaded window, or null
/// after recording why not.
QWidget* namedControl(ScenarioRunner& r, const QString& path);

// Each feature adds its scenario verbs and checks in a file of its own.

/// say, say-low, tray, menu, pointer.
void addListeningVerbs(ScenarioRunner& runner);
/// open, tree-doubleclick, tree-expand, resize, close, and the checks tree and text.
void addFormVerbs(ScenarioRunner& runner);
/// Verbs of the command grammars and built-in commands.
void addCommandVerbs(ScenarioRunner& runner);
/// hypothesis, dictate, mixer, and the checks ghost, hypothesis, mixer.
void addDictationVerbs(ScenarioRunner& runner);
/// doubleclick, edits and selections, check box.
void addCorrectionVerbs(ScenarioRunner& runner);
/// click, keypress, caret, rightclick, choose, slider, hover, and the check loaded.
void addControlVerbs(ScenarioRunner& runner);
/// The check prop.
void addPropertyCheck(ScenarioRunner& runner);
/// select-text, dialog boxes of other applications (the announcer).
void addReadingVerbs(ScenarioRunner& runner);
/// file-dialog, and the check wav (the document player).
void addPlayerVerbs(ScenarioRunner& runner);
/// keys (typing that the key monitor sees).
void addTypingVerbs(ScenarioRunner& runner);

} // namespace sayo
