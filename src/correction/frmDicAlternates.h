#pragma once

#include "correction/CorrectionWindow.h"

namespace sayo {

/// "Sayo -Phrase Alternates": the double-click correction window. Tab 1 holds the clicked phrase as stored, tabs 2
/// to 5 its four alternates, each in an editable box ("txtPhrase(INDEX)") with a combo of sub-alternates
/// ("cmbDicSubAlternates(INDEX)") and an Accept button. Accepting a tab replaces the phrase in the target editor and
/// in the phrase store.
///
/// Call order: loaded by OpenStoredPhrase (which fills and shows it); Accept or the close box unloads it; the
/// session's Stop unloads it too. While it exists the Correct As You Speak window is disabled. GUI thread only;
/// every handler keeps its failures to itself.
class frmDicAlternates : public CorrectionWindow {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmDicAlternates";

    explicit frmDicAlternates(App& app);
    ~frmDicAlternates() override;
    void onLoad() override;
    void onUnload() override;

    /// The window holds a phrase; cleared on Accept.
    bool DicAltsPopulated = false;
    /// Box 1's text as filled from the store (finds the phrase's wrapped copy in the ghost document).
    QString OriginalPhrase;

    /// Puts the record's five strings into the boxes (CR made LF), remembers OriginalPhrase and the phrase's line
    /// breaks, marks word wordNo of box 1 bold and red, starts Timer1, shows the window and selects tab 1.
    void fill(const PhraseRecord& record, int wordNo);
    /// Box 1: the text regular and black, then word wordNo bold and red and selected; box 1 gets the focus.
    void HighlightWordInPhrase(int wordNo);
    /// A new recognition while the window is open: its five strings go to the selected tab's combo, which drops
    /// down for 5 seconds.
    void FeedSubAlternates(const PhraseRecord& record);
    void cmdAccept_Click(int index) override;

    QTextEdit* txtPhrase(int index) const { return box(index); }
    QComboBox* cmbDicSubAlternates(int index) const { return combo(index); }

protected:
    void sliderMoved(int value) override;
    void sliderPressed() override;
    void sliderReleased() override;

private:
    // Box 1 while the slider is held: its text and selection.
    QString m_sliderText;
    int m_sliderSelStart = 0;
    int m_sliderSelLength = 0;
};

} // namespace sayo
