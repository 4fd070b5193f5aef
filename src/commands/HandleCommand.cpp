// The dispatcher of every recognized or chosen command.
#include "core/App.h"
#include "core/Form1.h"

namespace sayo {

void Form1::HandleCommand(const QString&) {}

} // namespace sayo
