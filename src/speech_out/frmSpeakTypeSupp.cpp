/*
 * Builds the hidden holder of the keyboard monitor as a frameless tool window; the monitor gets
 * the app.
 */
#include "frmSpeakTypeSupp.h"

namespace sayo {

frmSpeakTypeSupp::frmSpeakTypeSupp(App& app)
    : Form(app, QString::fromLatin1(FormName))
    , m_logger(app)
{
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowFlag(Qt::Tool, true);
}

frmSpeakTypeSupp::~frmSpeakTypeSupp() = default;

} // namespace sayo
