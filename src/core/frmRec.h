#pragma once

#include "Form.h"

#include <memory>

namespace sayo {

class Timer;

/// The listening status window: a small rounded window beside the mouse
/// pointer. Other code only sets its label text; the window decides from
/// the text whether to show or hide. GUI thread only.
class frmRec : public Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmRec";

    explicit frmRec(App& app);
    ~frmRec() override;
    void onLoad() override;

    /// Sets the label (traced as `status "TEXT"`, also when unchanged) and
    /// applies the show/hide rule.
    void setLabel1(const QString& text);
    QString label1() const;
    /// The 2-second turn-back of a "Heard: " text.
    Timer& Timer1();
    /// Hides the window and stops its hide countdown (a recognition arrived).
    void hideNow();
};

} // namespace sayo
