#pragma once

#include "Form.h"

#include <memory>

namespace sayo {

class Timer;

/// The splash window: a white picture in the lower right corner of the work
/// area. Its Load runs the main controller's start-up; it unloads itself 5 s
/// after the start-up enabled its timer.
class frmSplash : public Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmSplash";
    static constexpr int PictureWidthTwips = 3255;
    static constexpr int PictureHeightTwips = 630;

    explicit frmSplash(App& app);
    ~frmSplash() override;
    void onLoad() override;
    Timer& tmrSplash() { return *m_tmrSplash; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<Timer> m_tmrSplash;
};

} // namespace sayo
