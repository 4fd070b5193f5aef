// Custom words in dictation: what adding the user's words costs ordinary dictation and what it buys for the words.
//
//   build/bench/sayo-bench-custom-words [VOICES]
//
// 1. Dictation word error rate on the pocketsphinx-testdata recordings that have a transcript (go forward,
//    something, the cards, the librivox sentences), before and after 20 custom words that occur in none of them are
//    added (target: at most 1 point worse).
// 2. Ten made-up words, each in a flite sentence spoken by each of VOICES (default "slt,awb,rms"): how many of the
//    sentences come out with the word, before (0 %) and after the ten are added with the pronunciation the
//    Add/Remove Word dialog guesses (espeak-ng).
// Also the time one change of the user's words takes (the dictation decoder rebuilds its search).
#include "platform/linux/AudioInput.h"
#include "platform/pocketsphinx/Pronunciations.h"
#include "platform/pocketsphinx/SphinxDictation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace sayo;
using namespace sayo::sphinx;

namespace {

const QString TestData = QStringLiteral("/usr/share/pocketsphinx/test/data");

const std::vector<std::pair<const char*, const char*>> MadeUp = {
    {"zorblat", "please send the zorblat today"},
    {"quindle", "my quindle is on the kitchen table"},
    {"flumox", "we bought a new flumox yesterday"},
    {"brastic", "the brastic was very loud last night"},
    {"dreevil", "she called the dreevil again"},
    {"snorpin", "put the snorpin in the box"},
    {"klavitch", "klavitch will arrive tomorrow morning"},
    {"morbulent", "it was a morbulent afternoon"},
    {"plinketh", "the plinketh fell off the shelf"},
    {"glarvish", "he gave me a glarvish look"},
};
// Ten more for the word error rate: 20 custom words in all, none of them in the recordings.
const char* const MoreWords[]
    = {"tarvok", "bellinax", "quorzy", "mendrith", "splonk", "yarnish", "druvel", "fenwickle", "gorbish", "trillop"};

QStringList words(const QString& text)
{
    QString plain = text.toLower();
    plain.replace(QRegularExpression(QStringLiteral("[^a-z' ]")), QStringLiteral(" "));
    return plain.split(u' ', Qt::SkipEmptyParts);
}

int wordErrors(const QStringList& ref, const QStringList& hyp)
{
    std::vector<int> row(size_t(hyp.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= ref.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= hyp.size(); ++j) {
            const int above = row[size_t(j)];
            row[size_t(j)]
                = std::min({diagonal + (ref[i - 1] == hyp[j - 1] ? 0 : 1), above + 1, row[size_t(j - 1)] + 1});
            diagonal = above;
        }
    }
    return row.back();
}

std::vector<std::int16_t> readAudio(const QString& path)
{
    QString error;
    auto input = AudioInput::open(path, false, &error);
    return input ? input->readToEnd(20000).value_or(std::vector<std::int16_t>{}) : std::vector<std::int16_t>{};
}

std::vector<std::int16_t> flite(const QString& voice, const QString& text)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("s.wav"));
    if (QProcess::execute(QStringLiteral("flite"), {"-voice", voice, "-t", text, "-o", wav}) != 0)
        return {};
    std::vector<std::int16_t> samples(AudioInput::SampleRate / 2, 0);
    const std::vector<std::int16_t> speech = readAudio(wav);
    samples.insert(samples.end(), speech.begin(), speech.end());
    samples.insert(samples.end(), AudioInput::SampleRate, 0);
    return speech.empty() ? std::vector<std::int16_t>{} : samples;
}

QString dictate(SphinxDictation& dictation, const std::vector<std::int16_t>& audio)
{
    const auto ignore = [](const QString&) {};
    QStringList text;
    for (size_t at = 0; at < audio.size(); at += 1600) {
        for (const DictationResult& r :
            dictation.process(audio.data() + at, std::min<size_t>(1600, audio.size() - at), ignore))
            text += r.text;
    }
    for (const DictationResult& r : dictation.finish(ignore))
        text += r.text;
    return text.join(u' ');
}

// The testdata recordings with their transcripts.
std::vector<std::pair<QString, QString>> recordings()
{
    std::vector<std::pair<QString, QString>> out = {
        {TestData + "/goforward.raw", "go forward ten meters"},
        {TestData + "/something.raw", "go somewhere and do something"},
    };
    const QRegularExpression line(QStringLiteral("^<s> (.*) </s> \\((.*)\\)$"));
    for (const auto& [folder, pattern] : {std::pair{QStringLiteral("cards"), QStringLiteral("%1/%2.wav")},
             std::pair{QStringLiteral("librivox"), QStringLiteral("%1/%2.wav")}}) {
        QFile f(TestData + "/" + folder + "/" + (folder == "cards" ? "cards.transcription" : "transcription"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QString& l : QString::fromUtf8(f.readAll()).split(u'\n')) {
            const auto m = line.match(l.trimmed());
            if (m.hasMatch())
                out.emplace_back(pattern.arg(TestData + "/" + folder, m.captured(2)), m.captured(1).simplified());
        }
    }
    return out;
}

// Word errors and words over the recordings.
std::pair<int, int> testdataErrors(SphinxDictation& dictation, const std::vector<std::pair<QString, QString>>& files)
{
    int errors = 0;
    int total = 0;
    for (const auto& [path, reference] : files) {
        const QString heard = dictate(dictation, readAudio(path));
        const QStringList ref = words(reference);
        errors += wordErrors(ref, words(heard));
        total += int(ref.size());
    }
    return {errors, total};
}

// Sentences out of spoken that come out with their made-up word; misses receives what was heard instead.
int madeUpHeard(SphinxDictation& dictation, const std::vector<std::pair<QString, std::vector<std::int16_t>>>& spoken,
    QStringList* misses)
{
    int heard = 0;
    for (const auto& [word, audio] : spoken) {
        const QString text = dictate(dictation, audio);
        if (words(text).contains(word))
            ++heard;
        else if (misses)
            *misses << QStringLiteral("%1: \"%2\"").arg(word, text);
    }
    return heard;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList voices
        = QString::fromLocal8Bit(argc > 1 ? argv[1] : "slt,awb,rms").split(u',', Qt::SkipEmptyParts);
    // Two decoders that hear the same audio in the same order, so that what the live noise and level adaptation
    // learnt is the same for both; only the second gets the words.
    QString error;
    auto plain = SphinxDictation::create(ModelPaths::installed(), &error);
    auto withWords = plain ? SphinxDictation::create(ModelPaths::installed(), &error) : nullptr;
    if (!withWords) {
        std::fprintf(stderr, "no dictation: %s\n", qPrintable(error));
        return 1;
    }
    const auto files = recordings();

    QStringList custom;
    for (const auto& [word, sentence] : MadeUp)
        custom << QString::fromLatin1(word);
    for (const char* word : MoreWords)
        custom << QString::fromLatin1(word);
    const std::map<QString, QString> guessed = Pronunciations::guessWithEspeak(custom, &error);
    if (int(guessed.size()) != custom.size()) {
        std::fprintf(stderr, "espeak-ng guessed %d of %d words: %s\n", int(guessed.size()), int(custom.size()),
            qPrintable(error));
        return 1;
    }
    std::vector<std::pair<QString, std::vector<std::int16_t>>> spoken;
    for (const QString& voice : voices) {
        for (const auto& [word, sentence] : MadeUp) {
            auto audio = flite(voice, QString::fromLatin1(sentence));
            if (audio.empty()) {
                std::fprintf(stderr, "flite failed (voice %s)\n", qPrintable(voice));
                return 1;
            }
            spoken.emplace_back(QString::fromLatin1(word), std::move(audio));
        }
    }

    QElapsedTimer timer;
    timer.start();
    const QStringList refused = withWords->setUserWords(guessed);
    const qint64 changeMs = timer.elapsed();
    if (!refused.isEmpty())
        std::fprintf(stderr, "refused: %s\n", qPrintable(refused.join(u' ')));

    const auto [errorsBefore, totalWords] = testdataErrors(*plain, files);
    const auto [errorsAfter, totalAfter] = testdataErrors(*withWords, files);
    const int heardBefore = madeUpHeard(*plain, spoken, nullptr);
    QStringList misses;
    const int heardAfter = madeUpHeard(*withWords, spoken, &misses);

    const auto percent = [](int part, int whole) { return whole ? 100.0 * part / whole : 0.0; };
    std::printf("custom words in dictation (user word log10 probability %.2f)\n", UserWordLog10Probability);
    std::printf("%-52s %10s %10s %8s\n", "", "before", "after", "target");
    std::printf("%-52s %9.1f%% %9.1f%% %8s\n",
        qPrintable(QStringLiteral("testdata WER, %1 recordings, %2 words").arg(files.size()).arg(totalWords)),
        percent(errorsBefore, totalWords), percent(errorsAfter, totalAfter), "+1 pt");
    std::printf("%-52s %5d/%-4d %5d/%-4d\n",
        qPrintable(QStringLiteral("made-up words heard, %1 sentences (%2)").arg(spoken.size()).arg(voices.join(u','))),
        heardBefore, int(spoken.size()), heardAfter, int(spoken.size()));
    std::printf("%-52s %9.1f%% %9.1f%%\n", "  as a rate", percent(heardBefore, int(spoken.size())),
        percent(heardAfter, int(spoken.size())));
    std::printf(
        "%-52s %10s %8lld ms\n", "one change of the user's words (20 words)", "", static_cast<long long>(changeMs));
    const bool pass = percent(errorsAfter, totalAfter) <= percent(errorsBefore, totalWords) + 1.0;
    std::printf("WER target: %s\n", pass ? "PASS" : "FAIL");
    for (const QString& miss : misses)
        std::printf("  missed %s\n", qPrintable(miss));
    return pass ? 0 : 2;
}
