#include "frmRec.h"

#include "App.h"

namespace sayo {

frmRec::frmRec(App& app) : Form(app, QString::fromLatin1(FormName)) {}
frmRec::~frmRec() = default;
void frmRec::onLoad() {}
void frmRec::setLabel1(const QString&) {}
QString frmRec::label1() const { return QString(); }
void frmRec::hideNow() {}

} // namespace sayo
