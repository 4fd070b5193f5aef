#pragma once

#include "core/Form.h"
#include "text/PhraseStore.h"

#include <array>
#include <memory>

class QBoxLayout;
class QComboBox;
class QPushButton;
class QSlider;
class QTabWidget;
class QTextEdit;

namespace sayo {

class Timer;

/// Makes a button just as wide as its caption needs (the windows' style would make it wider).
void fitButtonToCaption(QPushButton* button);
/// The object name of element index of a control array: "NAME(INDEX)".
QString arrayName(const char* name, int index);
/// A control's plain tooltip and its balloon text (its Tag, shown instead when balloon help is on).
void setTip(QWidget* control, const QString& tip, const QString& balloon);
inline void setTip(QWidget* control, const QString& tip)
{
    setTip(control, tip, tip);
}

/// What the two correction windows share: five tabs ("1" to "5"), each with an editable box, a combo of
/// sub-alternates and an Accept button; the font-size slider; the Add-word button that the window grows to show
/// after a letter key; the tips balloon over the headers of tabs 2 to 5; the right click that selects a word.
///
/// Control arrays are one widget per tab named "NAME(INDEX)" (index 0 to 4 = tabs 1 to 5); every element shares one
/// handler that receives the index. A window builds the shared controls with build(), adds its own, and runs
/// loadShared() from its onLoad().
///
/// GUI thread only. Every handler keeps its failures to itself (a missing element is skipped).
class CorrectionWindow : public Form {
    Q_OBJECT
public:
    static constexpr int Boxes = 5;

    ~CorrectionWindow() override;

    int TabSlotWidth = 0; ///< twips: one tab header's width
    int NormalHeight = 0; ///< twips: the height without the Add-word button
    bool AddWordShown = false;
    int TipTab = 0; ///< the tab (2 to 5) whose tip shows, 0 for none

    /// Empties the five boxes and the five combos.
    void ClearText();
    /// Empties the five combos.
    void ClearCombos();
    /// Accept on tab index + 1.
    virtual void cmdAccept_Click(int index) = 0;

    QTextEdit* box(int index) const { return m_boxes.at(index); }
    QComboBox* combo(int index) const { return m_combos.at(index); }
    QPushButton* cmdAccept(int index) const { return m_accept.at(index); }
    QTabWidget* SSTab1() const { return m_tabs; }
    QSlider* Slider1() const { return m_slider; }
    QPushButton* cmdAddWord() const { return m_addWord; }
    Timer& Timer1() { return *m_timer1; }
    Timer& tmrRTF() { return *m_tmrRTF; }
    Timer& tmrRaiseCmb() { return *m_tmrRaiseCmb; }

protected:
    /// Object names of the two arrays whose names differ between the windows.
    struct ArrayNames {
        const char* box;
        const char* combo;
    };
    CorrectionWindow(App& app, const QString& name, ArrayNames names);

    /// Builds the tabs, the slider (horizontal: in the corner of the tab headers; vertical: at the window's right
    /// edge) and the Add-word button. The page of tab i is column(i): its title row first, then the box, then row(i)
    /// holding the combo and Accept; a window inserts its own controls into both.
    void build(Qt::Orientation sliderOrientation);
    QBoxLayout* column(int index) const { return m_columns.at(index); }
    QBoxLayout* row(int index) const { return m_rows.at(index); }

    /// The load steps both windows share: tab slot width, normal height, neutral Add-word caption, the combos'
    /// drop-down width, the slider from its setting, and the balloon tooltips from the controls' Tags.
    void loadShared(int sliderValue);
    /// The tab's box gets the focus (the tab's Click).
    void focusBox(int index);

    /// The five strings of a record in the selected tab's combo, dropped down for 5 s.
    void offerSubAlternates(const PhraseRecord& record);
    std::array<QString, Boxes> boxTexts() const;
    void setBoxTexts(const std::array<QString, Boxes>& texts);
    /// The Timer1 action: back to the normal height, neutral caption.
    void hideAddWord();

    // What the windows do differently.
    /// A click (or the right click's synthesised left click) into box index.
    virtual void boxClicked(int /*index*/) { }
    /// The slider moved to value: the font follows; the window stores the value.
    virtual void sliderMoved(int value) = 0;
    virtual void sliderPressed() { }
    virtual void sliderReleased() { }
    /// Whether the combo of tab 1 keeps its items sorted alphabetically.
    virtual bool sortsFirstCombo() const { return false; }
    /// Whether moving the pointer over a box or the window's background closes a tip.
    virtual bool tipClosesOutsideTabs() const { return false; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    /// Watches a control for pointer moves that close the tip (title labels of a window).
    void watchPointer(QWidget* control);
    void unloadTip();

private:
    void buildTab(int index, ArrayNames names);
    void applyFontSize(int value);
    void comboClicked(int index);
    void boxRightClicked(int index, const QPoint& pos);
    bool boxKeyPressed(int index, const QKeyEvent& key);
    void tabStripPointer(const QPoint& pos);
    void setHeightTwips(int twips);
    void tmrRTF_Timer();
    void cmdAddWord_Click();
    int boxIndexOfViewport(const QObject* watched) const;

    ArrayNames m_names;
    QTabWidget* m_tabs = nullptr;
    QSlider* m_slider = nullptr;
    QPushButton* m_addWord = nullptr;
    std::array<QTextEdit*, Boxes> m_boxes{};
    std::array<QComboBox*, Boxes> m_combos{};
    std::array<QPushButton*, Boxes> m_accept{};
    std::array<QBoxLayout*, Boxes> m_columns{};
    std::array<QBoxLayout*, Boxes> m_rows{};
    std::unique_ptr<Timer> m_tmrRaiseCmb;
    std::unique_ptr<Timer> m_tmrRTF;
    std::unique_ptr<Timer> m_timer1;
    std::unique_ptr<Timer> m_rightClickWait;
    int m_rightClickBox = 0;
};

} // namespace sayo
