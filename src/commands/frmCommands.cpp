#include "frmCommands.h"

#include "core/App.h"

namespace sayo {

frmCommands::frmCommands(App& app) : Form(app, QString::fromLatin1(FormName)) {}
frmCommands::~frmCommands() = default;
void frmCommands::onLoad() {}
void frmCommands::onUnload() {}
void frmCommands::RefreshWindow() {}

} // namespace sayo
