#pragma once

#include "core/Form.h"

namespace sayo {

/// How to start the document player: three lines of instructions. A fixed tool window, topmost and centred; its
/// Load shows it and unloads the voice console. The player unloads it when it loads or takes a document.
/// GUI thread only.
class frmIntro : public Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmIntro";

    explicit frmIntro(App& app);
    void onLoad() override;
};

} // namespace sayo
