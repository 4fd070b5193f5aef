/*
 * Builds four engine dialogs from Qt widgets, each reaching the engine only through callbacks the
 * caller hands in. The word dialog drives the guess, add, remove and list callbacks and redraws
 * its list after every change. The microphone dialog polls a level reader every 100 ms and judges
 * the recent readings. The profile dialog maps a confidence threshold onto an integer slider. The
 * training dialog steps through fixed prompts and scores each phrase the listener delivers until
 * every prompt has been heard or skipped.
 */
#include "EngineDialogs.h"

#include "InputLevel.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sayo::sphinx {

namespace {

QDialogButtonBox* closeButtons(QDialog* dialog)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

QString lowerWord(const QString& word)
{
    QString w;
    // Lower-cases the word and drops every character except letters, digits and apostrophes, so
    // "Don't!" becomes "don't" and punctuation in recognised text does not spoil a match.
    for (const QChar c : word.toLower()) {
        if (c.isLetterOrNumber() || c == '\'')
            w += c;
    }
    return w;
}

} // namespace

// --- AddRemoveWord

AddRemoveWordDialog::AddRemoveWordDialog(
    QWidget* owner, const QString& title, const QString& word, LexiconActions actions)
    : QDialog(owner)
    , m_actions(std::move(actions))
    , m_word(new QLineEdit(word.trimmed(), this))
    , m_phones(new QLineEdit(this))
    , m_list(new QListWidget(this))
    , m_status(new QLabel(this))
{
    setWindowTitle(title);
    m_word->setObjectName(QStringLiteral("word"));
    m_phones->setObjectName(QStringLiteral("phones"));
    m_phones->setPlaceholderText(QStringLiteral("for example HH AH L OW"));
    m_list->setObjectName(QStringLiteral("words"));
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);

    auto* guessButton = new QPushButton(QStringLiteral("&Guess"), this);
    auto* addButton = new QPushButton(QStringLiteral("&Add"), this);
    auto* removeButton = new QPushButton(QStringLiteral("&Remove"), this);
    connect(guessButton, &QPushButton::clicked, this, [this] { guess(); });
    connect(addButton, &QPushButton::clicked, this, [this] { addWord(); });
    connect(removeButton, &QPushButton::clicked, this, [this] { removeSelected(); });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Word:"), m_word);
    auto* phonesRow = new QHBoxLayout;
    phonesRow->addWidget(m_phones);
    phonesRow->addWidget(guessButton);
    form->addRow(QStringLiteral("&Pronunciation:"), phonesRow);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton);
    buttons->addWidget(removeButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(new QLabel(QStringLiteral("Your words:"), this));
    layout->addWidget(m_list);
    layout->addWidget(m_status);
    layout->addWidget(closeButtons(this));
    refresh();
    // A word passed in by the caller has its pronunciation guessed at once, so the phones field is
    // already filled when the dialog appears.
    if (!m_word->text().isEmpty())
        guess();
}

void AddRemoveWordDialog::guess()
{
    // Without a guess callback, the phones field and the status line are left as they are.
    if (!m_actions.guess)
        return;
    QString error;
    const QString phones = m_actions.guess(m_word->text().trimmed(), &error);
    if (phones.isEmpty()) {
        showStatus(error.isEmpty() ? QStringLiteral("No pronunciation found.") : error);
        return;
    }
    m_phones->setText(phones);
    showStatus(QString());
}

bool AddRemoveWordDialog::addWord()
{
    const QString word = m_word->text().trimmed();
    if (word.isEmpty()) {
        showStatus(QStringLiteral("Type a word first."));
        return false;
    }
    // Only an empty phones field triggers a guess. If the guess fails, the field stays empty and
    // add still receives it, so the add callback decides whether to refuse.
    if (m_phones->text().trimmed().isEmpty())
        guess();
    QString error;
    if (!m_actions.add || !m_actions.add(word, m_phones->text(), &error)) {
        showStatus(error.isEmpty() ? QStringLiteral("The word was not added.") : error);
        return false;
    }
    showStatus(QStringLiteral("Added \"%1\".").arg(word));
    refresh();
    return true;
}

void AddRemoveWordDialog::removeSelected()
{
    const QListWidgetItem* item = m_list->currentItem();
    if (!item || !m_actions.remove)
        return;
    // The word is read from the item's UserRole data rather than its text, because the text also
    // holds a tab and the phones.
    const QString word = item->data(Qt::UserRole).toString();
    QString error;
    QString note;
    if (!m_actions.remove(word, &error, &note)) {
        showStatus(error.isEmpty() ? QStringLiteral("The word was not removed.") : error);
        return;
    }
    // trimmed() drops the trailing space left when the callback gives no note.
    showStatus(QStringLiteral("Removed \"%1\". %2").arg(word, note).trimmed());
    refresh();
}

void AddRemoveWordDialog::refresh()
{
    m_list->clear();
    if (!m_actions.words)
        return;
    for (const auto& [word, phones] : m_actions.words()) {
        // Items appear in the map's key order, each showing the word and its phones separated by a
        // tab.
        auto* item = new QListWidgetItem(QStringLiteral("%1\t%2").arg(word, phones), m_list);
        item->setData(Qt::UserRole, word);
    }
}

void AddRemoveWordDialog::showStatus(const QString& text)
{
    m_status->setText(text);
}

// --- MicTraining

MicTrainingDialog::MicTrainingDialog(QWidget* owner, const QString& title, std::function<LevelReading()> read)
    : QDialog(owner)
    , m_read(std::move(read))
    , m_meter(new QProgressBar(this))
    , m_verdict(new QLabel(this))
    , m_timer(new QTimer(this))
{
    setWindowTitle(title);
    m_meter->setRange(static_cast<int>(InputLevel::SilenceDb), 0);
    m_meter->setFormat(QStringLiteral("%v dB"));
    m_verdict->setObjectName(QStringLiteral("verdict"));
    m_verdict->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Speak normally, as you would give a command."), this));
    layout->addWidget(m_meter);
    layout->addWidget(m_verdict);
    layout->addWidget(closeButtons(this));
    connect(m_timer, &QTimer::timeout, this, [this] { poll(); });
    m_timer->start(100);
    // The first poll runs at once, so the meter shows a reading before the first timer tick.
    poll();
}

void MicTrainingDialog::poll()
{
    // A missing reader yields a default reading, whose empty problem sends it down the normal path
    // at the default levels.
    const LevelReading r = m_read ? m_read() : LevelReading{};
    if (!r.problem.isEmpty()) {
        // A reading with a problem leaves the recent history untouched, so it does not count
        // toward the verdict.
        m_meter->setValue(m_meter->minimum());
        m_verdict->setText(QStringLiteral("No input: ") + r.problem);
        return;
    }
    // The meter shows the RMS level clamped to its range and rounded to whole dB, so -12.6 becomes
    // -13.
    m_meter->setValue(static_cast<int>(std::lround(std::clamp(r.rmsDb, InputLevel::SilenceDb, 0.0))));
    // The verdict covers the last 1.5 s, so pauses between words do not read as too quiet.
    m_recent.push_back(r);
    // Fifteen readings at the 100 ms timer interval make up the 1.5 s window; the oldest reading
    // is dropped first.
    if (m_recent.size() > 15)
        m_recent.erase(m_recent.begin());
    double loudest = InputLevel::SilenceDb;
    double peak = InputLevel::SilenceDb;
    for (const LevelReading& x : m_recent) {
        loudest = std::max(loudest, x.rmsDb);
        peak = std::max(peak, x.peakDb);
    }
    // Clipping outranks quietness: any peak in the window at or above the clip level wins, even
    // when the loudest RMS is also below the quiet level.
    LevelVerdict verdict = LevelVerdict::Good;
    if (peak >= InputLevel::toDb(InputLevel::ClipSample))
        verdict = LevelVerdict::Clipping;
    else if (loudest < InputLevel::QuietRmsDb)
        verdict = LevelVerdict::TooQuiet;
    m_verdict->setText(QString::fromUtf8(verdictText(verdict)));
}

QString MicTrainingDialog::verdictLine() const
{
    return m_verdict->text();
}

// --- RecoProfileProperties

RecoProfileDialog::RecoProfileDialog(QWidget* owner, const QString& title, double threshold)
    : QDialog(owner)
    , m_slider(new QSlider(Qt::Horizontal, this))
    , m_value(new QLabel(this))
{
    setWindowTitle(title);
    m_slider->setObjectName(QStringLiteral("threshold"));
    m_slider->setRange(MostSensitive, MostAccurate);
    m_slider->setPageStep(2);
    // setThreshold runs before valueChanged is connected, so showValue is called explicitly at the
    // end to fill the label.
    setThreshold(threshold);
    connect(m_slider, &QSlider::valueChanged, this, [this] { showValue(); });
    auto* ends = new QHBoxLayout;
    ends->addWidget(new QLabel(QStringLiteral("More sensitive"), this));
    ends->addStretch();
    ends->addWidget(new QLabel(QStringLiteral("More accurate"), this));
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Sensitive: more of what you say is taken as a command, and more mistakes.\n"
                                  "Accurate: fewer mistakes, but unclear commands are ignored."),
            this));
    layout->addWidget(m_slider);
    layout->addLayout(ends);
    layout->addWidget(m_value);
    layout->addWidget(box);
    showValue();
}

double RecoProfileDialog::threshold() const
{
    // The value is always a whole number within the slider range, because setThreshold rounds and
    // QSlider clamps what it is given: 5.0 becomes -2 and -7.6 becomes -8.
    return m_slider->value();
}

void RecoProfileDialog::setThreshold(double threshold)
{
    m_slider->setValue(static_cast<int>(std::lround(threshold)));
}

void RecoProfileDialog::showValue()
{
    m_value->setText(QStringLiteral("Confidence threshold: %1").arg(m_slider->value()));
}

// --- UserTraining

UserTrainingDialog::UserTrainingDialog(QWidget* owner, const QString& title, TrainingActions actions)
    : QDialog(owner)
    , m_actions(std::move(actions))
    , m_prompts{QStringLiteral("open the calculator"), QStringLiteral("what time is it"),
          QStringLiteral("the quick brown fox jumps over the lazy dog"), QStringLiteral("please read my new mail"),
          QStringLiteral("close this window and scroll down")}
    , m_prompt(new QLabel(this))
    , m_report(new QTextEdit(this))
    , m_start(new QPushButton(QStringLiteral("&Start"), this))
    , m_skip(new QPushButton(QStringLiteral("S&kip"), this))
{
    setWindowTitle(title);
    QFont big = m_prompt->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    m_prompt->setFont(big);
    m_prompt->setWordWrap(true);
    m_prompt->setText(QStringLiteral("Press Start, then read each sentence aloud as it appears."));
    m_report->setReadOnly(true);
    // Skip stays disabled until a run starts. Any hear or skip before start sees m_index of -1 and
    // returns.
    m_skip->setEnabled(false);
    connect(m_start, &QPushButton::clicked, this, [this] { start(); });
    connect(m_skip, &QPushButton::clicked, this, [this] { skip(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_start);
    buttons->addWidget(m_skip);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addLayout(buttons);
    layout->addWidget(m_report);
    layout->addWidget(closeButtons(this));
}

UserTrainingDialog::~UserTrainingDialog()
{
    // Stops listening only if a run is still open, so listening does not outlive the dialog;
    // otherwise finish has already stopped it.
    if (m_listening && m_actions.stop)
        m_actions.stop();
}

void UserTrainingDialog::start()
{
    // A new run resets the position and every count, so pressing Start after a finished run begins
    // again from the first prompt.
    m_index = 0;
    m_recognised = 0;
    m_total = 0;
    m_results.clear();
    m_report->clear();
    if (!m_listening) {
        // Without a listen callback, or when it returns false, the run does not start and the
        // Start button stays enabled.
        m_listening = m_actions.listen && m_actions.listen([this](const QString& heard) { hear(heard); });
        if (!m_listening) {
            m_prompt->setText(QStringLiteral("Speech input is not available, so training cannot run."));
            return;
        }
    }
    m_start->setEnabled(false);
    m_skip->setEnabled(true);
    showPrompt();
}

void UserTrainingDialog::showPrompt()
{
    m_prompt->setText(QStringLiteral("Say: \"%1\"").arg(m_prompts[m_index]));
}

int UserTrainingDialog::wordsRecognised(const QString& prompt, const QString& heard)
{
    QStringList left;
    // Heard words are normalised into a pool, and each prompt word that is found is removed from
    // it, so a repeated prompt word needs as many copies in heard. For the prompt "the the cat"
    // and heard "The cat", the count is 2.
    for (const QString& w : heard.split(' ', Qt::SkipEmptyParts))
        left << lowerWord(w);
    int found = 0;
    for (const QString& w : prompt.split(' ', Qt::SkipEmptyParts)) {
        const qsizetype at = left.indexOf(lowerWord(w));
        if (at >= 0) {
            ++found;
            left.removeAt(at);
        }
    }
    return found;
}

void UserTrainingDialog::hear(const QString& heard)
{
    // Phrases that arrive before start or after the last prompt are ignored.
    if (m_index < 0 || m_index >= m_prompts.size())
        return;
    const QString& prompt = m_prompts[m_index];
    // Words are counted by splitting on spaces, the same way wordsRecognised splits the prompt, so
    // found never exceeds words.
    const int words = static_cast<int>(prompt.split(' ', Qt::SkipEmptyParts).size());
    const int found = wordsRecognised(prompt, heard);
    m_recognised += found;
    m_total += words;
    const QString line = QStringLiteral("\"%1\": %2 of %3 words recognised (heard \"%4\")")
                             .arg(prompt)
                             .arg(found)
                             .arg(words)
                             .arg(heard);
    m_results << line;
    m_report->append(line);
    ++m_index;
    if (m_index >= m_prompts.size())
        finish();
    else
        showPrompt();
}

void UserTrainingDialog::skip()
{
    if (m_index < 0 || m_index >= m_prompts.size())
        return;
    const QString line = QStringLiteral("\"%1\": skipped").arg(m_prompts[m_index]);
    m_results << line;
    m_report->append(line);
    // A skipped prompt adds nothing to m_recognised or m_total, so it does not lower the final
    // percentage.
    if (++m_index >= m_prompts.size())
        finish();
    else
        showPrompt();
}

void UserTrainingDialog::finish()
{
    if (m_listening && m_actions.stop)
        m_actions.stop();
    m_listening = false;
    m_start->setEnabled(true);
    m_skip->setEnabled(false);
    // The percentage is rounded to nearest by adding half the divisor: 7 of 9 gives (700 + 4) / 9
    // = 78. With no scored words, as when every prompt is skipped, it is 0.
    const int percent = m_total > 0 ? (100 * m_recognised + m_total / 2) / m_total : 0;
    m_prompt->setText(
        QStringLiteral("Done: %1 of %2 words recognised (%3%).").arg(m_recognised).arg(m_total).arg(percent));
}

} // namespace sayo::sphinx
