#pragma once

#include "core/Form.h"

#include <QPoint>

#include <memory>

class QLabel;
class QTextEdit;

namespace sayo {

class Timer;

/// "Sayo Correction Tips": the one shared balloon beside a correction window that compares the alternate of the
/// tab under the pointer with the most probable phrase (tab 1). Words the two share are bold and blue in txtTip;
/// words of the most probable phrase the alternate lacks are listed in red in rtfDel.
///
/// Call order: the correction windows load it (app.form<frmTabTips>()) and call SetBalloon when the pointer enters
/// another tab's header; they unload it when the pointer leaves the headers and when they unload; it unloads itself
/// 30 s after it was loaded. GUI thread only; failures are kept to itself.
class frmTabTips : public Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmTabTips";
    static constexpr int AutoCloseMs = 30000;

    explicit frmTabTips(App& app);
    ~frmTabTips() override;
    void onLoad() override;

    /// Fills, places and shows the balloon: sText the alternate's text, strMostProb the most probable phrase,
    /// sForm the calling window, tabHeightTwips the height of sForm's tab headers, tabNo the tab (2 to 5). The
    /// balloon sits left of sForm, or right of it when there is no room on the left.
    void SetBalloon(const QString& sText, const QString& strMostProb, const Form& sForm, int tabHeightTwips, int tabNo);
    /// Rounds the window's corners (25-pixel corner ellipse).
    void RoundCorners();

    QTextEdit* txtTip() const { return m_txtTip; }
    QTextEdit* rtfDel() const { return m_rtfDel; }
    QLabel* lblTitle() const { return m_lblTitle; }
    QLabel* lblMostProbable() const { return m_lblMostProbable; }
    Timer& timAutoClose() { return *m_timAutoClose; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void clearTips();
    void markSharedWords(const QString& sText, const QString& strMostProb);
    void timAutoClose_Timer();
    /// A left press on the title, the heading or the alternate moves the window; true when the event was used.
    bool dragEvent(QEvent* event);

    QTextEdit* m_txtTip = nullptr;
    QTextEdit* m_rtfDel = nullptr;
    QLabel* m_lblTitle = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_lblMostProbable = nullptr;
    std::unique_ptr<Timer> m_timAutoClose;
    int m_tabNo = 0;         ///< the tab shown, 0 before the first SetBalloon
    bool m_dragging = false; ///< moving by hand (no window manager move)
    QPoint m_dragOffset;     ///< the pointer's global position less the window's at the press
};

} // namespace sayo
