#pragma once

#include "correction/CorrectionWindow.h"

#include <array>

class QCheckBox;
class QLabel;

namespace sayo {

/// Correct As You Speak: a dictated phrase waits here, with its four alternates on tabs 2 to 5, instead of being
/// typed at once. The user may switch tabs, edit, insert sub-alternates, add a word to the dictionary and accept;
/// only accepted text is delivered (to the target editor, or to the Dictation Pad). With auto-accept on, dictating
/// the next phrase accepts the un-edited phrase shown.
///
/// Controls per tab (index 0 to 4): "txtAlt1(i)", "cmbSubAlternates(i)", "cmdAccept(i)", "cmdClear(i)",
/// "chkAutoAccept(i)", "lblAlternates(i)" (the title labels, which drag the window).
///
/// Call order: loaded and shown (without taking the focus) on the first recognition event of a session with
/// Correct As You Speak on; fed by PopulateCorrAsYouSpeak; disabled while the double-click correction window is
/// open; unloaded at the session's end (requestUnload). Borderless and always on top. GUI thread only; handlers keep
/// their failures to themselves.
class frmCorrAsUSpeak : public CorrectionWindow {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmCorrAsUSpeak";

    explicit frmCorrAsUSpeak(App& app);
    ~frmCorrAsUSpeak() override;
    void onLoad() override;
    void onUnload() override;

    /// The boxes hold a phrase that has not been accepted or cleared.
    bool CorrAsYsPopulated = false;
    /// The user clicked into a box since the phrase was shown; true after load, Accept and Clear.
    bool CorrAsYsPhraseEdited = true;

    /// A final recognition: fills the boxes, or offers the phrase as sub-alternates while one is being corrected;
    /// with auto-accept on, first accepts the un-edited phrase shown. record may be rewritten on the way and holds
    /// its five strings again on return. Ignored while the window is disabled.
    void PopulateCorrAsYouSpeak(PhraseRecord& record);
    /// Accept on tab index + 1: rewrites the session's CurPhrase and delivers its text. An empty (or all-space) box
    /// only empties the window.
    void cmdAccept_Click(int index) override;
    /// Repaints the boxes: yellow and bold while auto-accept is on and the phrase is un-edited, else white and
    /// regular.
    void ShowEditState();
    /// The session's end: unloads the window, after the handler of its own that is running (an Accept whose
    /// delivery ended the session) has returned.
    void requestUnload();

    QTextEdit* txtAlt1(int index) const { return box(index); }
    QComboBox* cmbSubAlternates(int index) const { return combo(index); }
    QCheckBox* chkAutoAccept(int index) const { return m_autoAccept.at(index); }

protected:
    void boxClicked(int index) override;
    void sliderMoved(int value) override;
    bool sortsFirstCombo() const override { return true; }
    bool tipClosesOutsideTabs() const override { return true; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Holds off the window's unload while one of its handlers runs.
    class Busy;

    void addTabControls(int index);
    void cmdClear_Click();
    void chkAutoAccept_MouseUp(int index);
    void emptyWindow();

    std::array<QCheckBox*, Boxes> m_autoAccept{};
    std::array<QLabel*, Boxes> m_titles{};
    bool m_dragging = false;
    QPoint m_dragFrom;
    int m_busy = 0;
    bool m_unloadPending = false;
};

/// Loads the window when it is not loaded and shows it without taking the focus.
void ShowCorrAsYouSpeak(App& app);
/// A final recognition with Correct As You Speak on: the window (loaded and shown when needed) takes the phrase.
void PopulateCorrAsYouSpeak(App& app, PhraseRecord& record);
/// The session's end: the window goes (after its own running handler).
void UnloadCorrAsYouSpeak(App& app);

} // namespace sayo
