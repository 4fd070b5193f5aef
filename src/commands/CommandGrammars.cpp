// Loading the command grammars and the voice-shortcut table.
#include "core/App.h"
#include "core/Form1.h"

namespace sayo {

void Form1::LoadCommandsIntoEngine(bool) {}
void Form1::LoadGrammar2() {}
void Form1::LoadCommandsIntoArray() {}

} // namespace sayo
