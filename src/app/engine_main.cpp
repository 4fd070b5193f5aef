// sayo-engine: Sayo's speech engine on the command line, for checks and demos.
//   sayo-engine recognize [-v] GRAMMAR.xml AUDIO  one line per utterance: "RULE confidence" or "false RULE confidence";
//                                                 -v adds the path scores, frames, first sample and the words
//   sayo-engine dictate AUDIO.wav                 the text, then its alternates, numbered
//   sayo-engine say "TEXT" -o OUT.wav             the text spoken into a 48 kHz 16-bit stereo WAV file
//   sayo-engine voices                            the voices, one per line
#include "platform/espeak/EspeakVoice.h"
#include "platform/grammar/GrammarXml.h"
#include "platform/linux/AudioInput.h"
#include "platform/pocketsphinx/GrammarCompiler.h"
#include "platform/pocketsphinx/Pronunciations.h"
#include "platform/pocketsphinx/SphinxDecoder.h"
#include "platform/pocketsphinx/SphinxDictation.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace sayo;

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "sayo-engine: %s\n", message.toLocal8Bit().constData());
    return 1;
}

void out(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout); // a reader on a pipe sees each utterance as soon as it is decided
}

// Reads a whole audio source as 16 kHz mono samples.
std::optional<std::vector<std::int16_t>> readAudio(const QString& path, QString* error)
{
    auto input = AudioInput::open(path, false, error);
    if (!input)
        return std::nullopt;
    return input->readToEnd(-1);
}

// Feeds a whole audio source to sink as it arrives (on the input's thread) and returns when the source has ended.
bool streamAudio(const QString& path, const AudioInput::Sink& sink, QString* error)
{
    auto input = AudioInput::open(path, false, error);
    if (!input)
        return false;
    if (!input->start(sink)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    while (!input->finished())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    input->stop();
    return true;
}

// "RULE confidence", "false RULE confidence"; verbose adds what the confidence is made of and the words.
QString describe(const sphinx::Utterance& u, bool verbose)
{
    QString line = QStringLiteral("%1%2 %3")
                       .arg(u.accepted ? QString() : QStringLiteral("false "), u.ruleName)
                       .arg(u.confidence, 0, 'f', 1);
    if (verbose)
        line += QStringLiteral(" | %1 %2 %3 %4 %5 | %6")
                    .arg(u.grammarScore)
                    .arg(u.phoneScore)
                    .arg(u.frames)
                    .arg(u.wordFrames)
                    .arg(u.startSample)
                    .arg(u.text);
    return line;
}

int recognize(const QString& grammarPath, const QString& audioPath, bool verbose)
{
    const grammar::LoadResult loaded = grammar::loadGrammarFile(grammarPath);
    if (!loaded.ok())
        return fail(grammarPath + QStringLiteral(": ") + loaded.describe());
    QStringList topLevel;
    for (const auto& rule : loaded.grammar->rules) {
        if (rule.topLevel)
            topLevel << rule.name;
    }
    const sphinx::ModelPaths paths = sphinx::ModelPaths::installed();
    sphinx::Pronunciations dictionary;
    QString error;
    if (!dictionary.loadDictionary(paths.dict, &error))
        return fail(error);
    const sphinx::CompileResult compiled = sphinx::compileRules({{&*loaded.grammar, topLevel}}, dictionary);
    if (!compiled.ok())
        return fail(compiled.error);
    auto decoder = sphinx::SphinxDecoder::create(paths, &error);
    if (!decoder || !decoder->setGrammar(*compiled.grammar, &error))
        return fail(error);
    const auto print = [verbose](const std::vector<sphinx::Utterance>& utterances) {
        for (const auto& u : utterances) {
            if (!u.ruleName.isEmpty())
                out(describe(u, verbose));
        }
    };
    // Decoded while it is read, so a FIFO fed at speaking pace shows when each command would be recognised.
    if (!streamAudio(
            audioPath, [&](const std::int16_t* s, std::size_t n) { print(decoder->process(s, n)); }, &error))
        return fail(error);
    print(decoder->finish());
    return 0;
}

int dictate(const QString& audioPath)
{
    QString error;
    auto decoder = sphinx::SphinxDictation::create(sphinx::ModelPaths::installed(), &error);
    if (!decoder)
        return fail(error);
    const auto audio = readAudio(audioPath, &error);
    if (!audio)
        return fail(error);
    const auto ignore = [](const QString&) {};
    auto results = decoder->process(audio->data(), audio->size(), ignore);
    for (auto& r : decoder->finish(ignore))
        results.push_back(r);
    for (const auto& r : results) {
        out(r.text);
        for (int i = 0; i < r.alternates.size(); ++i)
            out(QStringLiteral("%1 %2").arg(i + 1).arg(r.alternates[i]));
    }
    return 0;
}

int say(const QString& text, const QString& wav)
{
    QString error;
    Trace trace;
    auto voice = EspeakVoice::create(trace, {}, &error);
    if (!voice)
        return fail(error);
    if (!voice->setAudioOutputFile(wav, AudioFormat48kHz16BitStereo))
        return fail(QStringLiteral("cannot write %1").arg(wav));
    voice->speak(text, speakflags::Sync | speakflags::IsNotXml);
    voice->setAudioOutputSpeakers();
    return 0;
}

int voices()
{
    QString error;
    Trace trace;
    auto voice = EspeakVoice::create(trace, {}, &error);
    if (!voice)
        return fail(error);
    for (const VoiceToken& v : voice->voices())
        out(v.id + QStringLiteral("\t") + v.description);
    return 0;
}

int usage()
{
    std::fprintf(stderr,
        "usage: sayo-engine recognize [-v] GRAMMAR.xml AUDIO | dictate AUDIO.wav | "
        "say \"TEXT\" -o OUT.wav | voices\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // the voice runs on Qt's event loop; no window is shown
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString command = args.value(1);
    if (command == QLatin1String("recognize") && args.size() == 4)
        return recognize(args[2], args[3], false);
    if (command == QLatin1String("recognize") && args.size() == 5 && args[2] == QLatin1String("-v"))
        return recognize(args[3], args[4], true);
    if (command == QLatin1String("dictate") && args.size() == 3)
        return dictate(args[2]);
    if (command == QLatin1String("say") && args.size() == 5 && args[3] == QLatin1String("-o"))
        return say(args[2], args[4]);
    if (command == QLatin1String("voices") && args.size() == 2)
        return voices();
    return usage();
}
