#pragma once

#include "core/Form.h"
#include "text/PhraseStore.h"

#include <array>
#include <memory>

class QComboBox;
class QPushButton;
class QSlider;
class QTabWidget;
class QTextEdit;

namespace sayo {

class Timer;

/// "Sayo -Phrase Alternates": the double-click correction window. Tab 1 holds the clicked phrase as stored, tabs 2
/// to 5 its four alternates, each in an editable box with a combo of sub-alternates and an Accept button. Accepting
/// a tab replaces the phrase in the target editor and in the phrase store.
///
/// Control arrays are one widget per tab named "NAME(INDEX)" (index 0 to 4 = tabs 1 to 5), e.g. "cmdAccept(2)";
/// every element of an array shares one handler that receives the index. The tips balloon over the tab headers and
/// the Add-word button come with their own features: TabSlotWidth, TipTab, NormalHeight and AddWordShown are kept
/// for them.
///
/// Call order: loaded by OpenStoredPhrase (which fills and shows it); Accept or the close box unloads it; the
/// session's Stop unloads it too. GUI thread only; every handler keeps its failures to itself.
class frmDicAlternates : public Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmDicAlternates";
    static constexpr int Boxes = 5;

    explicit frmDicAlternates(App& app);
    ~frmDicAlternates() override;
    void onLoad() override;
    void onUnload() override;

    /// The window holds a phrase; cleared on Accept.
    bool DicAltsPopulated = false;
    /// Box 1's text as filled from the store (finds the phrase's wrapped copy in the ghost document).
    QString OriginalPhrase;
    int TabSlotWidth = 0; ///< twips: one tab header's width
    int NormalHeight = 0; ///< twips: the height without the Add-word button
    bool AddWordShown = false;
    int TipTab = 0; ///< the tab (2 to 5) whose tip shows, 0 for none

    /// Empties the five boxes and the five combos.
    void ClearText();
    /// Empties the five combos.
    void ClearCombos();
    /// Puts the record's five strings into the boxes (CR made LF), remembers OriginalPhrase and the phrase's line
    /// breaks, marks word wordNo of box 1 bold and red, starts Timer1, shows the window and selects tab 1.
    void fill(const PhraseRecord& record, int wordNo);
    /// Box 1: the text regular and black, then word wordNo bold and red and selected; box 1 gets the focus.
    void HighlightWordInPhrase(int wordNo);
    /// A new recognition while the window is open: its five strings go to the selected tab's combo, which drops
    /// down for 5 seconds.
    void FeedSubAlternates(const PhraseRecord& record);
    /// Accept on tab index + 1.
    void cmdAccept_Click(int index);

    QTextEdit* txtPhrase(int index) const { return m_boxes.at(index); }
    QComboBox* cmbDicSubAlternates(int index) const { return m_combos.at(index); }
    QPushButton* cmdAccept(int index) const { return m_accept.at(index); }
    QTabWidget* SSTab1() const { return m_tabs; }
    Timer& Timer1() { return *m_timer1; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTab(int index);
    void applyFontSize(int value);
    void Slider1_MouseDown();
    void Slider1_MouseUp();
    void Slider1_Change(int value);
    void cmbDicSubAlternates_Click(int index);
    void SSTab1_Click(int index);
    void txtPhrase_RightClick(int index, const QPoint& pos);
    void tmrRaiseCmb_Timer();
    void Timer1_Timer();
    std::array<QString, Boxes> boxTexts() const;

    QTabWidget* m_tabs = nullptr;
    QSlider* m_slider = nullptr;
    std::array<QTextEdit*, Boxes> m_boxes{};
    std::array<QComboBox*, Boxes> m_combos{};
    std::array<QPushButton*, Boxes> m_accept{};
    std::unique_ptr<Timer> m_tmrRaiseCmb;
    std::unique_ptr<Timer> m_timer1;
    std::unique_ptr<Timer> m_rightClickWait;
    int m_rightClickBox = 0;
    // Box 1 while the slider is held: its text and selection.
    QString m_sliderText;
    int m_sliderSelStart = 0;
    int m_sliderSelLength = 0;
};

} // namespace sayo
