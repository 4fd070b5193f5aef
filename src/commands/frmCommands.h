#pragma once

#include "core/Form.h"

namespace sayo {

/// The What Can I Say window: every command of the loaded command grammar
/// in a tree by category; a double-click runs the command. GUI thread only.
class frmCommands : public Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmCommands";

    explicit frmCommands(App& app);
    ~frmCommands() override;
    void onLoad() override;
    void onUnload() override;

    /// (Re)builds the tree from the main controller's command grammar.
    void RefreshWindow();
};

} // namespace sayo
