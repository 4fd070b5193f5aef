#pragma once

#include "core/Form.h"
#include "speech_out/KeyMonitor.h"

namespace sayo {

/// Read as I Type's hidden window: it only holds the keyboard monitor SayoTextLogger. Never shown; Read as I Type
/// unloads it and loads it afresh each time monitoring starts, and unloads it when monitoring stops (which stops the
/// monitor). GUI thread only.
class frmSpeakTypeSupp : public Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmSpeakTypeSupp";
    explicit frmSpeakTypeSupp(App& app);
    ~frmSpeakTypeSupp() override;

    KeyMonitor& SayoTextLogger() { return m_logger; }

private:
    KeyMonitor m_logger;
};

} // namespace sayo
