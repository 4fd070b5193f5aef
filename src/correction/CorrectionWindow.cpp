/*
 * Builds and runs a correction window of Boxes tabs, each holding a text box above an alternates
 * combo and an Accept button, plus a font-size slider and an Add-word button that appears while
 * the user types. build must run before loadShared, since loadShared uses the slider, combos and
 * button, and it connects the slider's value changes only then. One event filter watches the tab
 * bar, the pages, the boxes and their viewports. Pointer moves over the tab strip load or close a
 * tip window, clicks in a box go to boxClicked (a right click also highlights the word after a
 * wait), and letters grow the window to show Add-word. Four timers close an open combo list,
 * refresh the Add-word caption, hide Add-word once typing stops and run the delayed highlight.
 */
#include "CorrectionWindow.h"

#include "core/App.h"
#include "correction/frmTabTips.h"
#include "correction/mAddWord.h"
#include "correction/mHighlightWord.h"
#include "dictation/DictationSession.h"
#include "dictation/PhraseKeys.h"
#include "platform/Clock.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace sayo {

namespace {

// The five tab headers together, as the invisible gauge label measured them.
constexpr int GaugeTabsTwips = 1695;
constexpr int AddWordButtonTwips = 375;
constexpr int MinBoxTwips = 300;
constexpr int HorizontalSliderTwips = 1200;
constexpr int RaiseComboMs = 5000;
constexpr int AddWordCaptionMs = 300;
constexpr int AddWordMs = 10000;
constexpr int RightClickWaitMs = 500;
constexpr double PointsPerSliderStep = 2.5;
constexpr int SliderMin = 3;
constexpr int SliderMax = 10;

// Tab headers of one slot width each, so the pointer's x tells the tab as the tip rule counts it.
class SlotTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize size = QTabBar::tabSizeHint(index);
        // Every header gets GaugeTabsTwips / Boxes twips whatever its caption, so header i spans
        // one fixed slot and tabStripPointer can find the tab by division.
        size.setWidth(pixelsFromTwips(GaugeTabsTwips / CorrectionWindow::Boxes));
        return size;
    }
};

class SlotTabWidget : public QTabWidget {
public:
    explicit SlotTabWidget(QWidget* parent)
        : QTabWidget(parent)
    {
        // Installed in the constructor, before buildTab adds any page, because QTabWidget accepts
        // a new tab bar only while it has no tabs.
        setTabBar(new SlotTabBar(this));
    }
};

} // namespace

QString arrayName(const char* name, int index)
{
    // For example, arrayName("cmdAccept", 2) gives "cmdAccept(2)".
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

void setTip(QWidget* control, const QString& tip, const QString& balloon)
{
    control->setToolTip(tip);
    // The balloon text is kept apart from the tool tip, in the dynamic property "Tag".
    control->setProperty("Tag", balloon);
}

void fitButtonToCaption(QPushButton* button)
{
    // Styles give push buttons a wide minimum; these windows are a few centimetres across.
    constexpr int Padding = 14;
    // The width is the caption's pixel advance plus 14, so a caption 40 pixels wide gives a
    // 54-pixel button.
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + Padding);
}

namespace {

bool isLetterKey(const QKeyEvent& key)
{
    const QString text = key.text();
    // Only a single ASCII letter counts; keys with no text, digits, accented letters and
    // multi-character input leave the window as it is.
    if (text.size() != 1)
        return false;
    const char16_t c = text.at(0).unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

CorrectionWindow::CorrectionWindow(App& app, const QString& name, ArrayNames names)
    : Form(app, name)
    , m_names(names)
{
    Clock& clock = app.clock();
    // Fires once, five seconds after offerSubAlternates, and closes the current tab's drop-down
    // list.
    m_tmrRaiseCmb = clock.createTimer(RaiseComboMs, [this] {
        m_tmrRaiseCmb->setEnabled(false);
        if (QComboBox* c = m_combos.at(m_tabs->currentIndex()))
            c->hidePopup();
    });
    m_tmrRTF = clock.createTimer(AddWordCaptionMs, [this] { tmrRTF_Timer(); });
    m_timer1 = clock.createTimer(AddWordMs, [this] { hideAddWord(); });
    // Fires once, RightClickWaitMs after a right click, and highlights the word at the caret that
    // boxRightClicked placed in box m_rightClickBox.
    m_rightClickWait = clock.createTimer(RightClickWaitMs, [this] {
        m_rightClickWait->setEnabled(false);
        HighlightWordAtCaret(*m_boxes.at(m_rightClickBox));
    });
}

CorrectionWindow::~CorrectionWindow() = default;

void CorrectionWindow::build(Qt::Orientation sliderOrientation)
{
    m_tabs = new SlotTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("SSTab1"));
    m_tabs->tabBar()->setMouseTracking(true);
    // The tab bar's own mouse moves come through the filter, so tips follow the pointer over the
    // headers.
    m_tabs->tabBar()->installEventFilter(this);
    for (int i = 0; i < Boxes; ++i)
        buildTab(i, m_names);

    m_slider = new QSlider(sliderOrientation, this);
    m_slider->setObjectName(QStringLiteral("Slider1"));
    m_slider->setRange(SliderMin, SliderMax);
    m_slider->setInvertedAppearance(sliderOrientation == Qt::Vertical); // larger text towards the top
    m_addWord = new QPushButton(QString::fromLatin1(NeutralAddWordCaption), this);
    m_addWord->setObjectName(QStringLiteral("cmdAddWord"));
    m_addWord->setFixedHeight(pixelsFromTwips(AddWordButtonTwips));
    setTip(m_addWord, QStringLiteral("Improve accuracy by adding this word to the dictionary"));
    m_addWord->hide(); // below the visible area until the window grows
    // Filtered so that eventFilter can swallow keys pressed on the button.
    m_addWord->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    // Horizontal sliders sit in the tab strip's top-right corner; vertical ones stand beside the
    // tabs.
    if (sliderOrientation == Qt::Horizontal) {
        m_slider->setFixedWidth(pixelsFromTwips(HorizontalSliderTwips)); // beside the five headers
        m_tabs->setCornerWidget(m_slider, Qt::TopRightCorner);
        layout->addWidget(m_tabs, 1);
    } else {
        auto* top = new QHBoxLayout;
        top->addWidget(m_tabs, 1);
        top->addWidget(m_slider);
        layout->addLayout(top, 1);
    }
    layout->addWidget(m_addWord);
    setMouseTracking(true);

    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int i) { focusBox(i); });
    connect(m_slider, &QSlider::sliderPressed, this, [this] { sliderPressed(); });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { sliderReleased(); });
    connect(m_addWord, &QPushButton::clicked, this, [this] { cmdAddWord_Click(); });
}

void CorrectionWindow::buildTab(int index, ArrayNames names)
{
    auto* page = new QWidget(m_tabs);
    page->setMouseTracking(true);
    page->installEventFilter(this);
    auto* box = new QTextEdit(page);
    box->setObjectName(arrayName(names.box, index));
    box->setAcceptRichText(false);
    box->setMinimumHeight(pixelsFromTwips(MinBoxTwips)); // the windows are small: the box takes what is left
    box->viewport()->setMouseTracking(true);
    box->viewport()->installEventFilter(this);
    box->installEventFilter(this);
    auto* combo = new QComboBox(page);
    combo->setObjectName(arrayName(names.combo, index));
    combo->setInsertPolicy(QComboBox::InsertAtBottom);
    // Long alternates must not widen the window: the drop-down list is made wide instead.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(1);
    auto* accept = new QPushButton(QStringLiteral("Accept"), page);
    accept->setObjectName(arrayName("cmdAccept", index));
    fitButtonToCaption(accept);

    auto* row = new QHBoxLayout;
    row->addWidget(combo, 1);
    row->addWidget(accept);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(1);
    column->addWidget(box, 1);
    column->addLayout(row);
    // Captions run from 1 to Boxes, matching the one-based tab numbers that tabStripPointer works
    // out.
    m_tabs->addTab(page, QString::number(index + 1));

    // at() throws on an index past Boxes instead of writing outside the arrays.
    m_boxes.at(index) = box;
    m_combos.at(index) = combo;
    m_accept.at(index) = accept;
    m_columns.at(index) = column;
    m_rows.at(index) = row;
    connect(accept, &QPushButton::clicked, this, [this, index] { cmdAccept_Click(index); });
    // activated fires only on a choice the user makes, not on addItems, so filling the combo
    // inserts nothing into the box.
    connect(combo, &QComboBox::activated, this, [this, index] { comboClicked(index); });
}

void CorrectionWindow::loadShared(int sliderValue)
{
    // The twips per header, the same as SlotTabBar's width; tabStripPointer divides the pointer's
    // x by it.
    TabSlotWidth = GaugeTabsTwips / Boxes;
    // Taken while the Add-word button is still hidden, as build leaves it; setHeightTwips and
    // hideAddWord measure against it.
    NormalHeight = heightTwips();
    m_addWord->setText(QString::fromLatin1(NeutralAddWordCaption));
    if (app().flags.BalloonHelpOn)
        applyBalloonTips();
    for (QComboBox* combo : m_combos)
        combo->view()->setMinimumWidth(static_cast<int>(width() * 0.9));
    // The value is set before valueChanged is connected, so loading never calls sliderMoved.
    // setValue clamps to 3..10, which is why the font comes from value(): 12 becomes 10, giving 25
    // points.
    m_slider->setValue(sliderValue);
    applyFontSize(m_slider->value());
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        applyFontSize(v);
        sliderMoved(v);
    });
}

void CorrectionWindow::ClearText()
{
    for (QTextEdit* box : m_boxes)
        box->clear();
    ClearCombos();
}

void CorrectionWindow::ClearCombos()
{
    for (QComboBox* combo : m_combos)
        combo->clear();
}

void CorrectionWindow::focusBox(int index)
{
    if (index >= 0 && index < Boxes)
        m_boxes.at(index)->setFocus();
}

void CorrectionWindow::offerSubAlternates(const PhraseRecord& record)
{
    // Every combo is emptied first, so only the current tab offers alternates.
    ClearCombos();
    const int tab = m_tabs->currentIndex();
    QComboBox* combo = m_combos.at(tab);
    combo->addItems({record.Phrase, record.Alt1, record.Alt2, record.Alt3, record.Alt4});
    // Only the first tab may sort, and only when sortsFirstCombo allows it; sort(0) orders the
    // model's single column.
    if (tab == 0 && sortsFirstCombo())
        combo->model()->sort(0);
    // A hidden window opens no list, but the close timer still starts.
    if (isVisible())
        combo->showPopup();
    m_tmrRaiseCmb->setEnabled(true);
}

std::array<QString, CorrectionWindow::Boxes> CorrectionWindow::boxTexts() const
{
    std::array<QString, Boxes> texts;
    for (int i = 0; i < Boxes; ++i)
        texts.at(i) = m_boxes.at(i)->toPlainText();
    return texts;
}

void CorrectionWindow::setBoxTexts(const std::array<QString, Boxes>& texts)
{
    for (int i = 0; i < Boxes; ++i) {
        m_boxes.at(i)->setPlainText(CaretText(texts.at(i)));
    }
}

void CorrectionWindow::applyFontSize(int value)
{
    for (QTextEdit* box : m_boxes) {
        QFont font = box->font();
        // Slider steps 3 to 10 give 7.5 to 25 points; step 4 gives 10 points.
        font.setPointSizeF(value * PointsPerSliderStep);
        box->setFont(font);
    }
}

void CorrectionWindow::comboClicked(int index)
{
    InsertSubAlternate(*m_boxes.at(index), m_combos.at(index)->currentText());
}

void CorrectionWindow::boxRightClicked(int index, const QPoint& pos)
{
    // What a left click there would do: the caret goes under the pointer (a click into the box); the word follows
    // after a short wait.
    QTextEdit* box = m_boxes.at(index);
    box->setTextCursor(box->cursorForPosition(pos));
    boxClicked(index);
    // Remembered for the wait timer's handler; a second right click within the wait restarts the
    // timer, so only the last box is highlighted.
    m_rightClickBox = index;
    m_rightClickWait->setEnabled(true);
}

bool CorrectionWindow::boxKeyPressed(int, const QKeyEvent& key)
{
    if (!isLetterKey(key))
        return false;
    // The window grows only once per showing; later letters just restart the timers. A
    // NormalHeight of 2000 twips becomes 2375.
    if (!AddWordShown) {
        setHeightTwips(NormalHeight + AddWordButtonTwips);
        AddWordShown = true;
    }
    // Each letter restarts the countdown: the button stays while the user types.
    m_timer1->setEnabled(true);
    // Also restarted on each letter, so the caption is read from the box once typing pauses for
    // 300 ms.
    m_tmrRTF->setEnabled(true);
    return false; // the letter goes into the box as usual
}

void CorrectionWindow::setHeightTwips(int twips)
{
    // The layout keeps the tabs' size; only the Add-word row appears or goes.
    m_addWord->setVisible(twips > NormalHeight);
    const int pixels = pixelsFromTwips(twips);
    // A window whose height is fixed (minimum equals maximum) must be fixed again, since resize
    // cannot go past those limits.
    if (minimumHeight() == maximumHeight())
        setFixedHeight(pixels);
    else
        resize(width(), pixels);
}

void CorrectionWindow::hideAddWord()
{
    m_timer1->setEnabled(false);
    // The window shrinks only when it grew, but the caption and the flag are reset in every case.
    if (AddWordShown)
        setHeightTwips(NormalHeight);
    m_addWord->setText(QString::fromLatin1(NeutralAddWordCaption));
    AddWordShown = false;
}

void CorrectionWindow::tmrRTF_Timer()
{
    m_tmrRTF->setEnabled(false);
    // Reads the current tab's box when the timer fires, so a tab switch during the wait uses the
    // new tab.
    UpdateAddWordCaption(*m_boxes.at(m_tabs->currentIndex()), *m_addWord);
}

void CorrectionWindow::cmdAddWord_Click()
{
    AddCaptionWordToDictionary(app(), *m_addWord);
    hideAddWord();
}

void CorrectionWindow::unloadTip()
{
    app().unloadForm(QString::fromLatin1(frmTabTips::FormName));
    // TipTab 0 means no tip is shown; tabStripPointer compares against it so it does not reload
    // the same tip.
    TipTab = 0;
}

void CorrectionWindow::tabStripPointer(const QPoint& pos)
{
    if (!app().dictation().ShowDicTabTips)
        return;
    const int headerHeight = m_tabs->tabBar()->height();
    const int w = pixelsFromTwips(TabSlotWidth);
    const int x = pos.x();
    // Outside the header band, left of x = 1, past the last slot, or with a zero slot width, the
    // tip closes; the w <= 0 test also keeps the division below from dividing by zero.
    if (pos.y() <= 1 || pos.y() > headerHeight || w <= 0 || x < 1 || x > Boxes * w) {
        unloadTip();
        return;
    }
    // With a slot width of 68 pixels, x = 1..68 gives tab 1 and x = 69 gives (68 / 68) + 1 = 2.
    const int tab = (x - 1) / w + 1;
    if (tab == 1) {
        unloadTip(); // the phrase itself has no tip
        return;
    }
    // Moving within the same header leaves the shown tip alone.
    if (TipTab == tab)
        return;
    const std::array<QString, Boxes> texts = boxTexts();
    // The tip gets that tab's text and the phrase from the first box, the header height in twips
    // and the one-based tab number.
    app().form<frmTabTips>().SetBalloon(texts.at(tab - 1), texts.at(0), *this, headerHeight * TwipsPerPixel, tab);
    TipTab = tab;
}

void CorrectionWindow::watchPointer(QWidget* control)
{
    control->setMouseTracking(true);
    control->installEventFilter(this);
}

void CorrectionWindow::mouseMoveEvent(QMouseEvent* event)
{
    // Moves reach the form itself only where no watched child took them; whether they close the
    // tip is up to tipClosesOutsideTabs.
    if (tipClosesOutsideTabs() && TipTab != 0)
        unloadTip();
    Form::mouseMoveEvent(event);
}

int CorrectionWindow::boxIndexOfViewport(const QObject* watched) const
{
    for (int i = 0; i < Boxes; ++i) {
        // A slot is null until buildTab fills it.
        if (m_boxes.at(i) && watched == m_boxes.at(i)->viewport())
            return i;
    }
    return -1;
}

bool CorrectionWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (!m_tabs || !m_addWord)
        return Form::eventFilter(watched, event); // still being built
    if (watched == m_addWord && (type == QEvent::KeyPress || type == QEvent::KeyRelease))
        return true; // keys on the button are swallowed: only a click adds the word
    if (type == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // Positions are mapped into the tab widget's coordinates, so the headers and the pages
        // share one frame for the header test in tabStripPointer.
        if (widget && (watched == m_tabs->tabBar() || m_tabs->indexOf(widget) >= 0))
            tabStripPointer(widget->mapTo(m_tabs, move->position().toPoint()));
        else if (tipClosesOutsideTabs() && TipTab != 0)
            unloadTip();
        // Passed on, so the watched widgets still get their moves.
        return Form::eventFilter(watched, event);
    }
    if (const int i = boxIndexOfViewport(watched); i >= 0 && type == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::RightButton) {
            boxRightClicked(i, press->position().toPoint());
            // Returning true keeps the press from the box; boxRightClicked has already placed the
            // caret itself.
            return true;
        }
        // Left presses go on to the box after boxClicked, so the box still places its own caret.
        if (press->button() == Qt::LeftButton)
            boxClicked(i);
    }
    if (const int i = boxIndexOfViewport(watched); i >= 0 && type == QEvent::MouseButtonDblClick)
        boxClicked(i);
    if (type == QEvent::KeyPress) {
        for (int i = 0; i < Boxes; ++i) {
            // Keys are filtered on the box itself, not on its viewport; boxKeyPressed returns
            // false, so the letter is still typed.
            if (watched == m_boxes.at(i))
                return boxKeyPressed(i, *static_cast<QKeyEvent*>(event));
        }
    }
    return Form::eventFilter(watched, event);
}

} // namespace sayo
