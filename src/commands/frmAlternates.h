#pragma once

#include "core/Form.h"

namespace sayo {

/// The "Did you say" window: offers the guess of a low-confidence command
/// above the status window; a click runs it. GUI thread only.
class frmAlternates : public Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmAlternates";

    explicit frmAlternates(App& app);
    ~frmAlternates() override;
    void onLoad() override;
    void onUnload() override;
};

} // namespace sayo
