#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSlider;
class QTextEdit;
class QTimer;

namespace sayo::sphinx {

/// What the AddRemoveWord dialog asks of the engine. Each is called on the GUI thread.
struct LexiconActions {
    /// A pronunciation for word (CMU phones), or empty with error set.
    std::function<QString(const QString& word, QString* error)> guess;
    /// Adds or replaces word; false with error set.
    std::function<bool(const QString& word, const QString& phones, QString* error)> add;
    /// Removes word; false with error set. note may receive a sentence to show with the removal.
    std::function<bool(const QString& word, QString* error, QString* note)> remove;
    /// The user's words and their phones.
    std::function<std::map<QString, QString>()> words;
};

/// The user lexicon: a word (pre-filled by the caller), its pronunciation guessed by espeak-ng and editable, and
/// the list of the user's words with Add and Remove. What the engine refuses is said in the status line.
class AddRemoveWordDialog : public QDialog {
public:
    AddRemoveWordDialog(QWidget* owner, const QString& title, const QString& word, LexiconActions actions);

    /// Guesses the pronunciation of the word field into the phones field.
    void guess();
    /// Adds the word with the phones field (guessing first when it is empty); false when refused.
    bool addWord();
    void removeSelected();

private:
    void refresh();
    void showStatus(const QString& text);

    LexiconActions m_actions;
    QLineEdit* m_word;
    QLineEdit* m_phones;
    QListWidget* m_list;
    QLabel* m_status;
};

/// One reading of the input level.
struct LevelReading {
    double rmsDb = -96.0;
    double peakDb = -96.0;
    /// Empty when audio comes in; else why not.
    QString problem;
};

/// Live input level with a verdict line: too quiet, good or clipping over the last second or two.
/// Polls read from a timer on the GUI thread.
class MicTrainingDialog : public QDialog {
public:
    MicTrainingDialog(QWidget* owner, const QString& title, std::function<LevelReading()> read);

    /// Takes one reading and updates the meter and verdict (the timer calls it).
    void poll();
    QString verdictLine() const;

private:
    std::function<LevelReading()> m_read;
    QProgressBar* m_meter;
    QLabel* m_verdict;
    QTimer* m_timer;
    std::vector<LevelReading> m_recent;
};

/// The confidence threshold as a slider from sensitive (accepts more, mistakes more) to accurate.
class RecoProfileDialog : public QDialog {
public:
    /// Slider ends, in decoder score per frame.
    static constexpr int MostSensitive = -30;
    static constexpr int MostAccurate = -2;

    RecoProfileDialog(QWidget* owner, const QString& title, double threshold);
    double threshold() const;
    void setThreshold(double threshold);

private:
    void showValue();

    QSlider* m_slider;
    QLabel* m_value;
};

/// What the UserTraining dialog asks of the engine, on the GUI thread.
struct TrainingActions {
    /// Starts listening; heard is called with each phrase recognised until stop.
    std::function<bool(std::function<void(const QString& heard)> heard)> listen;
    std::function<void()> stop;
};

/// Reads prompts with the user one by one and reports how many words of each were recognised.
class UserTrainingDialog : public QDialog {
public:
    UserTrainingDialog(QWidget* owner, const QString& title, TrainingActions actions);
    ~UserTrainingDialog() override;

    /// Scores heard against the current prompt and moves on (the engine's listener calls it).
    void hear(const QString& heard);
    void skip();
    const QStringList& results() const { return m_results; }

    /// Prompt words found in heard, each counted at most as often as the prompt has it.
    static int wordsRecognised(const QString& prompt, const QString& heard);

private:
    void start();
    void showPrompt();
    void finish();

    TrainingActions m_actions;
    QStringList m_prompts;
    int m_index = -1;
    int m_recognised = 0;
    int m_total = 0;
    QStringList m_results;
    QLabel* m_prompt;
    QTextEdit* m_report;
    QPushButton* m_start;
    QPushButton* m_skip;
    bool m_listening = false;
};

} // namespace sayo::sphinx
