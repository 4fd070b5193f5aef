#include "frmAlternates.h"

#include "core/App.h"

namespace sayo {

frmAlternates::frmAlternates(App& app) : Form(app, QString::fromLatin1(FormName)) {}
frmAlternates::~frmAlternates() = default;
void frmAlternates::onLoad() {}
void frmAlternates::onUnload() {}

} // namespace sayo
