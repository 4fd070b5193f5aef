/*
 * Implements the document player window. It copies another program's editor text through the
 * clipboard, speaks it through the main controller's voice, and selects each word the voice
 * reports. cmdOpen_Click fills DocumentText. Play and a progress-slider seek cut RemainingText
 * from the slider's value and start an asynchronous stream whose number is kept in
 * m_readingStream. WordDone and StreamEnded, reached through PlayerWordDone and PlayerStreamEnd,
 * act only for that stream: they move the slider and rewind it at the end. Rate and volume moves
 * go to the voice and the settings, and Unload puts back the values read at Load.
 */
#include "frmSpeakFile.h"

#include "PlayerText.h"
#include "core/App.h"
#include "core/Form1.h"
#include "dictation/PhraseKeys.h"
#include "dictation/SavedClipboard.h"
#include "dictation/SendKeys.h"
#include "frmIntro.h"
#include "platform/SpeechEngine.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QTextBlock>

namespace sayo {

namespace {

constexpr int WidthTwips = 7200;
constexpr int HeightTwips = 5400;
// How long the copy of the whole document is waited for once the quick re-reads found the clipboard empty.
constexpr int LateCopyMs = 1000;
// The late copy is polled every 50 ms, so the clipboard is re-read at most 20 times (1000 / 50).
constexpr int LateCopyStepMs = 50;
// Where the hidden "^" button sits: in the window, out of sight, still reachable by code and scenarios.
constexpr int OffScreen = -200;

const char* const PlayTag = "Play your document";
const char* const RecordTag = "Use this to Save your document as a .wav file for later listening using programs such "
                              "as Winamp or Media Player";
const char* const ProgressTag = "You can use this slider to select where you want Sayo to play your document from.";
const char* const OpenTag = "Start Here. Select the document you would like played to you.";

// The text goes into a dynamic "Tag" property. The tool tip is set apart from it and stays empty
// unless tip is given.
void setTag(QWidget* control, const char* tag, const QString& tip = QString())
{
    control->setProperty("Tag", QString::fromLatin1(tag));
    control->setToolTip(tip);
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// The single step is always 1, and large is the page step that Page Up/Down and clicks in the
// groove move by.
QSlider* slider(QWidget* parent, const char* name, Qt::Orientation orientation, int min, int max, int large)
{
    auto* s = new QSlider(orientation, parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(min, max);
    s->setPageStep(large);
    s->setSingleStep(1);
    return s;
}

} // namespace

frmSpeakFile::frmSpeakFile(App& app)
    : Form(app, QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Sayo Document Player"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    buildControls();
    connectControls();
}

// Only the shared flag changes; whoever holds a copy of m_alive sees false from now on.
frmSpeakFile::~frmSpeakFile()
{
    *m_alive = false;
}

void frmSpeakFile::buildControls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_fraControls = new QFrame(this);
    m_fraControls->setObjectName(QStringLiteral("fraControls"));
    auto* grid = new QHBoxLayout(m_fraControls);
    auto* left = new QVBoxLayout;
    m_txtText = new QPlainTextEdit(m_fraControls);
    m_txtText->setObjectName(QStringLiteral("txtText"));
    // The box only shows the text being read; the user cannot edit it.
    m_txtText->setReadOnly(true);
    m_txtText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The spoken word stays marked while another window has the focus.
    QPalette palette = m_txtText->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    m_txtText->setPalette(palette);
    left->addWidget(m_txtText, 1);
    // 0..100 is a percentage of the document; remainingLength treats 0 and 1 as the whole text.
    m_progress = slider(m_fraControls, "SldrProgress", Qt::Horizontal, 0, 100, 5);
    setTag(m_progress, ProgressTag);
    left->addWidget(m_progress);
    left->addWidget(buildButtonRow());
    grid->addLayout(left, 1);
    grid->addWidget(buildSliderColumn());
    m_cmdOpen = button(m_fraControls, "cmdOpen", QStringLiteral("^"));
    setTag(m_cmdOpen, OpenTag);
    m_cmdOpen->setGeometry(OffScreen, OffScreen, 20, 20);
    outer->addWidget(m_fraControls, 1);

    m_sBR1 = new QStatusBar(this);
    m_sBR1->setObjectName(QStringLiteral("sBR1"));
    m_sBR1->setSizeGripEnabled(false);
    m_panel1 = new QLabel(m_sBR1);
    m_panel1->setObjectName(QStringLiteral("sBR1Panel1"));
    m_sBR1->addWidget(m_panel1, 1);
    // Shown only while a recording is written: outside the frame, which is disabled then.
    m_cmdCancel = button(m_sBR1, "cmdCancel", QStringLiteral("Cancel"));
    m_cmdCancel->setToolTip(QStringLiteral("Stop saving: no file is written"));
    m_sBR1->addPermanentWidget(m_cmdCancel);
    m_cmdCancel->hide();
    outer->addWidget(m_sBR1);
}

QWidget* frmSpeakFile::buildButtonRow()
{
    auto* row = new QWidget(m_fraControls);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cmdPlay = button(row, "cmdPlay", QStringLiteral("|>"));
    setTag(m_cmdPlay, PlayTag);
    m_cmdPR = button(row, "cmdPR", QStringLiteral("| |"));
    setTag(m_cmdPR, "Pause Play");
    m_cmdStop = button(row, "cmdStop", QStringLiteral("[]"));
    setTag(m_cmdStop, "Stop Play");
    m_cmdRecord = button(row, "cmdRecord", QStringLiteral("Rec"));
    setTag(m_cmdRecord, RecordTag);
    for (QPushButton* b : {m_cmdPlay, m_cmdPR, m_cmdStop, m_cmdRecord})
        layout->addWidget(b);
    layout->addStretch(1);
    return row;
}

QWidget* frmSpeakFile::buildSliderColumn()
{
    auto* column = new QWidget(m_fraControls);
    auto* layout = new QHBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    // Rate runs -10..10 and volume 0..100. The handlers pass these values to the voice unchanged.
    m_rate = slider(column, "RateSldr", Qt::Vertical, -10, 10, 1);
    setTag(m_rate, "Reading Speed", QStringLiteral("Changes voice playback rate"));
    m_volume = slider(column, "VolumeSldr", Qt::Vertical, 0, 100, 5);
    setTag(m_volume, "Volume", QStringLiteral("Changes voice playback volume"));
    layout->addWidget(m_rate);
    layout->addWidget(m_volume);
    return column;
}

void frmSpeakFile::connectControls()
{
    connect(m_cmdOpen, &QPushButton::clicked, this, [this] { cmdOpen_Click(); });
    connect(m_cmdPlay, &QPushButton::clicked, this, [this] { cmdPlay_Click(); });
    connect(m_cmdPR, &QPushButton::clicked, this, [this] { cmdPR_Click(); });
    connect(m_cmdStop, &QPushButton::clicked, this, [this] { cmdStop_Click(); });
    connect(m_cmdRecord, &QPushButton::clicked, this, [this] { cmdRecord_Click(); });
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    // sliderPressed and sliderReleased come only from the mouse, so only a mouse drag seeks;
    // keyboard moves change the value without starting a reading.
    connect(m_progress, &QSlider::sliderPressed, this, [this] { SldrProgress_MouseDown(); });
    connect(m_progress, &QSlider::sliderReleased, this, [this] { SldrProgress_MouseUp(); });
    // valueChanged also fires on setValue from code, which is why onLoad blocks these signals
    // while showing the stored values.
    connect(m_rate, &QSlider::valueChanged, this, [this](int v) { RateSldr_Scroll(v); });
    connect(m_volume, &QSlider::valueChanged, this, [this](int v) { VolumeSldr_Scroll(v); });
}

void frmSpeakFile::onLoad()
{
    App& a = app();
    a.unloadForm(QStringLiteral("frmVMC"));
    resizeTwips(WidthTwips, HeightTwips);
    setFixedSize(size());
    centreTwips(WidthTwips, HeightTwips);
    if (Form1* m = main())
        m->SetAnnouncer(false);
    Voice* v = voice();
    // With word boundaries as the alert, the voice sends the per-word events that WordDone uses to
    // select and move the slider.
    if (v)
        v->setAlertBoundary(AlertBoundaryWord);
    if (a.flags.BalloonHelpOn) {
        applyBalloonTips();
        m_cmdPlay->setFocus();
    }
    // Without a voice the defaults are volume 100 and rate 0, used only when no value is stored
    // yet.
    const int volume = v ? v->volume() : 100;
    const int rate = v ? v->rate() : 0;
    // A value stored under PlayDocVol/PlayDocRate wins over the voice's current one.
    SavedVolume
        = a.settings.integer(QLatin1String(keys::PlayDocVol.section), QLatin1String(keys::PlayDocVol.key), volume);
    SavedRate
        = a.settings.integer(QLatin1String(keys::PlayDocRate.section), QLatin1String(keys::PlayDocRate.key), rate);
    // Only the user's moves change the voice and the settings; showing the stored values does neither.
    const QSignalBlocker rateBlock(m_rate);
    const QSignalBlocker volumeBlock(m_volume);
    m_rate->setValue(SavedRate);
    m_volume->setValue(SavedVolume);
    a.unloadForm(QString::fromLatin1(frmIntro::FormName));
}

void frmSpeakFile::onUnload()
{
    // A recording still being written is cancelled before the voice is reset.
    if (m_recording)
        cmdCancel_Click();
    app().flags.ReadingAloud = false;
    m_readingStream = 0;
    // An empty speak with PurgeBeforeSpeak drops whatever the voice has queued; m_readingStream is
    // already 0, so late events from it are ignored.
    speak(QString(), speakflags::Async | speakflags::PurgeBeforeSpeak);
    Voice* v = voice();
    // Resumed so the voice is not left paused for the rest of the program.
    if (v)
        v->resume();
    announcerBack();
    if (v) {
        // Restores the values read at Load, not the ones the sliders saved since.
        v->setVolume(SavedVolume);
        v->setRate(SavedRate);
    }
}

void frmSpeakFile::closeEvent(QCloseEvent* event)
{
    if (m_recording) {
        // The recording's handler is still running: it ends first, then the window may go.
        event->ignore();
        cmdCancel_Click();
        return;
    }
    Form::closeEvent(event);
}

void frmSpeakFile::keyPressEvent(QKeyEvent* event)
{
    if (m_recording && event->key() == Qt::Key_Escape) {
        event->accept();
        cmdCancel_Click();
        return;
    }
    Form::keyPressEvent(event);
}

Form1* frmSpeakFile::main() const
{
    return app().form1();
}

Voice* frmSpeakFile::voice() const
{
    Form1* m = main();
    return m ? m->voice.get() : nullptr;
}

int frmSpeakFile::speak(const QString& text, int flags)
{
    // Returns the voice's stream number; 0 without a main form or voice, which leaves no stream
    // tracked as this window's reading.
    Form1* m = main();
    if (!m || !m->voice)
        return 0;
    m->dontChangeCC = true;
    return m->voice->speak(text, flags);
}

void frmSpeakFile::announcerBack()
{
    Form1* m = main();
    // The announcer returns only when the StopAnnouncing setting is off.
    if (m && !app().settings.boolean(keys::StopAnnouncing))
        m->SetAnnouncer(true);
}

QString frmSpeakFile::panelText() const
{
    return m_panel1->text();
}

void frmSpeakFile::setPanelText(const QString& text)
{
    m_panel1->setText(text);
}

void frmSpeakFile::showText(const QString& text)
{
    m_txtText->setPlainText(text);
}

// ---- Taking the document ----

void frmSpeakFile::LockScreenUpdates(bool lock)
{
    // Drawing of the foreground window is locked during the copy; passing 0 releases the lock.
    app().windows().lockWindowUpdate(lock ? app().windows().foreground() : 0);
}

bool frmSpeakFile::CopyTextFromEditor()
{
    App& a = app();
    LockScreenUpdates(true);
    SavedClipboard kept(a.clipboard()); // the user's whole clipboard, put back however this ends
    // Emptied first, so an empty clipboard after the copy means no selection rather than the
    // user's old contents.
    a.clipboard().clearClipboard();
    // The target is brought forward once and then cleared, so a later Open uses whatever window is
    // in front.
    if (PlayerTargetWindow != 0) {
        a.windows().setForeground(PlayerTargetWindow);
        PlayerTargetWindow = 0;
    }
    const PhraseKeyContext ctx{a.keys(), a.clipboard(), a.platform.trace, a.clock(), a.flags.CopyInProgress};
    QString text = CopySelection(ctx);
    if (!text.isEmpty()) {
        ReadyMessage = QStringLiteral("Ready to play Highlight. Click Play to Continue");
    } else {
        // Nothing selected: the whole document, and the caret back at its top.
        a.clipboard().clearClipboard();
        // In SendKeys notation: Ctrl+Home, then Ctrl+Shift+End, selecting from the top of the
        // document to its end.
        SendKeySequence(a.keys(), a.platform.trace, QStringLiteral("^{HOME}"));
        SendKeySequence(a.keys(), a.platform.trace, QStringLiteral("^(+{END})"));
        text = CopySelection(ctx);
        // An editor may take the clipboard a while after it answered for the keys (GTK's do when just started).
        for (int waited = 0; text.isEmpty() && waited < LateCopyMs; waited += LateCopyStepMs) {
            a.clock().sleep(LateCopyStepMs);
            text = a.clipboard().clipboardText();
        }
        SendKeySequence(a.keys(), a.platform.trace, QStringLiteral("^{HOME}"));
        ReadyMessage = QStringLiteral("Ready to play Document. Click Play to Continue");
    }
    // Unlocked before the failure return as well, so the editor never stays frozen.
    LockScreenUpdates(false);
    if (text.isEmpty())
        return false;
    // One line break is one character, as the box counts it: the voice's positions are the box's positions too.
    DocumentText = CaretText(text);
    kept.restore();
    return true;
}

void frmSpeakFile::ShowTargetTitle()
{
    // The title of the window now in front, which after the copy is the editor.
    const QString title = app().windows().title(app().windows().foreground());
    setPanelText(title.isEmpty() ? QStringLiteral("Sayo:") : title);
}

void frmSpeakFile::cmdOpen_Click()
{
    // Ignored while recording, so the document being written cannot change.
    if (m_recording)
        return;
    // Resume, then purge: a paused voice is released before the current reading is dropped.
    if (Voice* v = voice())
        v->resume();
    m_readingStream = 0;
    speak(QString(), speakflags::Async | speakflags::PurgeBeforeSpeak);
    app().unloadForm(QString::fromLatin1(frmIntro::FormName));
    m_txtText->clear();
    if (!CopyTextFromEditor()) {
        app().notifier().messageBox(MsgIcon::None, QStringLiteral("Sayo"),
            QStringLiteral("Sayo is unable to read this document.\nPlease make sure the cursor is placed\nabove some "
                           "text"),
            MsgButtons::OK);
        return;
    }
    // Stop sets the slider to 1, so PrepareRemainingText below takes the whole document.
    cmdStop_Click();
    m_txtText->setPlainText(ReadyMessage);
    ShowTargetTitle();
    PrepareRemainingText();
    // With the whole text remaining, TotalLength is the full document length, the base every
    // progress percentage is computed on.
    TotalLength = static_cast<int>(RemainingText.size());
    if (Form1* m = main())
        m->calledByProgram = true;
    m_progress->setValue(0);
}

// ---- Reading ----

void frmSpeakFile::PrepareRemainingText()
{
    const int total = static_cast<int>(DocumentText.size());
    const int n = player::remainingLength(total, m_progress->value());
    // Example: total 200, slider 40 gives 120, the last 120 characters.
    RemainingText = n == total ? DocumentText : DocumentText.right(n); // the whole text is shared, not copied
}

void frmSpeakFile::SentenceRead()
{
    showText(RemainingText);
    // Plain text: a document that opens with "<" is not markup.
    m_readingStream = speak(RemainingText, speakflags::Async | speakflags::IsNotXml);
}

void frmSpeakFile::cmdPlay_Click()
{
    // With no document yet, Play shows the instructions window instead.
    if (DocumentText.isEmpty()) {
        app().form<frmIntro>().show();
        return;
    }
    // Play while paused resumes rather than restarting from the slider.
    if (Paused) {
        cmdPR_Click();
        return;
    }
    app().flags.ReadingAloud = true;
    m_txtText->clear();
    const QString kept = panelText();
    PrepareRemainingText();
    SentenceRead();
    setPanelText(kept);
    if (Form1* m = main())
        m->SetAnnouncer(false);
}

void frmSpeakFile::cmdPR_Click()
{
    Voice* v = voice();
    if (DocumentText.isEmpty() || !v)
        return;
    // A paused voice still reports that it is speaking: what this button did last decides.
    if (!Paused && v->runningState() == runningstate::Speaking) {
        Paused = true;
        v->pause();
    } else {
        Paused = false;
        v->resume();
    }
}

void frmSpeakFile::cmdStop_Click()
{
    app().flags.ReadingAloud = false;
    m_readingStream = 0;
    if (Voice* v = voice())
        v->resume();
    speak(QString(), speakflags::PurgeBeforeSpeak);
    // Value 1, not 0, still means the whole text to remainingLength.
    m_progress->setValue(1);
    SeekOffset = 0;
    Paused = false;
    announcerBack();
}

// Speech stops as the thumb is grabbed; the new reading starts on release.
void frmSpeakFile::SldrProgress_MouseDown()
{
    app().flags.ReadingAloud = false;
    m_readingStream = 0;
    speak(QString(), speakflags::PurgeBeforeSpeak);
}

void frmSpeakFile::SldrProgress_MouseUp()
{
    if (DocumentText.isEmpty())
        return;
    // The released value is read before the purge and set again after it, so the seek uses where
    // the user let go.
    const int v = m_progress->value();
    app().flags.ReadingAloud = false;
    m_readingStream = 0;
    speak(QString(), speakflags::PurgeBeforeSpeak);
    if (Paused && voice()) {
        // A paused voice would hold the new reading back; the seek starts it at once.
        Paused = false;
        voice()->resume();
    }
    m_progress->setValue(v);
    // Word positions restart at 0 in the cut text, so the offset adds back the skipped part.
    // Example: a seek to 40 of a 200-character document leaves 120 characters; a word ending at 60
    // shows 60 / 200 * 100 + 40 = 70.
    SeekOffset = v;
    PrepareRemainingText();
    app().flags.ReadingAloud = true;
    SentenceRead();
    if (Form1* m = main())
        m->SetAnnouncer(false);
}

void frmSpeakFile::RateSldr_Scroll(int value)
{
    if (Voice* v = voice())
        v->setRate(value);
    app().settings.save(keys::PlayDocRate, value);
}

void frmSpeakFile::VolumeSldr_Scroll(int value)
{
    if (Voice* v = voice())
        v->setVolume(value);
    app().settings.save(keys::PlayDocVol, value);
}

void frmSpeakFile::selectWord(int CharPos, int Lngth)
{
    QTextDocument* doc = m_txtText->document();
    // characterCount includes the closing paragraph mark, so last equals the text length and is a
    // valid cursor position.
    const int last = doc->characterCount() - 1; // without the document's closing paragraph mark
    const int start = std::clamp(CharPos, 0, last);
    QTextCursor cursor(doc);
    cursor.setPosition(start);
    // The end is kept between start and last, so a negative or overlong Lngth gives an empty or
    // shortened selection instead of an invalid position.
    cursor.setPosition(std::clamp(CharPos + Lngth, start, last), QTextCursor::KeepAnchor);
    m_txtText->setTextCursor(cursor);
}

void frmSpeakFile::WordDone(int CharPos, int Lngth)
{
    // During a recording, words only report progress; nothing is selected.
    if (m_recording) {
        recordingProgress(CharPos + Lngth);
        return;
    }
    if (m_readingStream == 0)
        return; // not this window's speech (Read as I Type reads aloud as well)
    selectWord(CharPos, Lngth);
    app().trace(QStringLiteral("player word %1 %2").arg(CharPos).arg(Lngth));
    // TotalLength is 0 until a document is opened; returning here avoids dividing by it.
    if (TotalLength == 0)
        return;
    m_progress->setValue(player::progressValue(CharPos + Lngth, TotalLength, SeekOffset));
    // The last word of what is being read, from the start or after a seek.
    if (CharPos + Lngth >= RemainingText.size())
        StreamOver();
}

void frmSpeakFile::StreamOver()
{
    // Rewinds only at 96 or above (maximum 100 minus 4); a last word reported at 95, for example,
    // leaves the slider where it is.
    if (m_progress->value() < m_progress->maximum() - 4)
        return;
    m_progress->setValue(0);
    SeekOffset = 0;
}

void frmSpeakFile::StreamEnded(int stream)
{
    // Stream 0 is never a reading, and ends of other streams, of a recording, or after Stop or a
    // seek (ReadingAloud false) are ignored.
    if (stream == 0 || stream != m_readingStream || m_recording || !app().flags.ReadingAloud)
        return;
    finishReading();
}

void frmSpeakFile::finishReading()
{
    // Every word of RemainingText was spoken (some get no Word event of their own): the reading rewinds.
    m_readingStream = 0;
    app().flags.ReadingAloud = false;
    // Forcing the maximum makes StreamOver's check pass even when the last words sent no events.
    m_progress->setValue(m_progress->maximum());
    StreamOver();
    Paused = false;
    announcerBack();
}

// ---- Entry points for the main controller ----

void OpenDocumentPlayer(App& app, WindowId target)
{
    frmSpeakFile& player = app.form<frmSpeakFile>();
    // A second Control+3 during a recording does nothing.
    if (player.recording())
        return;
    // Set before cmdOpen_Click, which brings this window forward and then clears it.
    player.PlayerTargetWindow = target;
    player.cmdOpen_Click();
    player.show();
}

void PlayerWordDone(App& app, int charPos, int length)
{
    // find gives null when the player is not loaded, so events do not load it.
    if (auto* player = app.find<frmSpeakFile>())
        player->WordDone(charPos, length);
}

void PlayerStreamEnd(App& app, int stream)
{
    if (auto* player = app.find<frmSpeakFile>())
        player->StreamEnded(stream);
}

} // namespace sayo
