#pragma once

#include "DictationSession.h"
#include "core/Form.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace sayo {

/// The notice that double-click correction is off for this session because the target is Microsoft Word or
/// WordPerfect. A fixed, topmost tool window centred on the screen. Its check box mirrors "CORELWORD" (written on
/// every click); OK closes it. GUI thread only.
class frmNoWordOrCorel : public Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmNoWordOrCorel";

    explicit frmNoWordOrCorel(App& app);
    ~frmNoWordOrCorel() override;
    /// Reads the check box from "CORELWORD" and centres the window.
    void onLoad() override;

    /// Shows the notice worded for kind (Word or WordPerfect).
    void showNotice(TargetEditorKind kind);

private:
    void chkDontShow_Click();

    QLabel* lblNotice = nullptr;
    QCheckBox* chkDontShow = nullptr;
    QPushButton* cmdOK = nullptr;
};

} // namespace sayo
