#pragma once

#include "core/Form.h"

#include <memory>

namespace sayo {

class Timer;

/// The notice that a double-clicked word was not dictated in this session: a small borderless window in the
/// middle of the screen, over every other window, that unloads itself 6 seconds after it was loaded (or shown
/// again). GUI thread only.
class frmWordNotFound : public Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmWordNotFound";
    static constexpr int ShowMs = 6000;

    explicit frmWordNotFound(App& app);
    ~frmWordNotFound() override;
    void onLoad() override;

    /// Shows the notice and starts its 6 seconds again.
    void showNotice();
    Timer& Timer1() { return *m_timer1; }

private:
    void Timer1_Timer();

    std::unique_ptr<Timer> m_timer1;
};

} // namespace sayo
