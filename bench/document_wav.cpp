// sayo-bench-document-wav: a document through Sayo's espeak voice.
//
//   sayo-bench-document-wav [RUNS]
//       1,000 and 10,000 words into a 48 kHz 16-bit stereo WAV through EspeakVoice (setAudioOutputFile and a
//       synchronous speak, as the player records) against `espeak-ng -w` followed by `sox` to the same format;
//       best of RUNS (default 3) each; target: Sayo at least 1.5 times faster. Then the peak memory (VmHWM) of
//       a 100,000-word document, each case in a child process of its own: read to the speakers for 5 s, paused
//       for 3 s, read for 2 s more; and recorded to a WAV in full (target ≤ 200 MB).
//   sayo-bench-document-wav --memory speakers|file WORDS
//       One memory case (used by the above); prints "peak_kb N seconds S".
#include "platform/espeak/EspeakVoice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace sayo;

namespace {

// Sentences of ordinary prose, so that espeak-ng does the work a real document asks of it.
QString document(int words)
{
    static const char* const pool[]
        = {"the", "reader", "follows", "every", "line", "of", "a", "long", "report", "about", "rivers", "and", "their",
            "towns", "while", "evening", "light", "falls", "on", "quiet", "streets", "near", "old", "bridges"};
    QString text;
    text.reserve(words * 7);
    for (int i = 0; i < words; ++i) {
        QString w = QString::fromLatin1(pool[(i * 7 + i / 24) % 24]);
        if (i % 12 == 0)
            w[0] = w[0].toUpper();
        text += w;
        text += (i % 12 == 11 || i == words - 1) ? QStringLiteral(". ") : QStringLiteral(" ");
    }
    return text;
}

long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

// Seconds for one recording through the voice, or a negative number when it fails.
double viaVoice(EspeakVoice& voice, const QString& text, const QString& path)
{
    QElapsedTimer t;
    t.start();
    if (!voice.setAudioOutputFile(path, AudioFormat48kHz16BitStereo))
        return -1;
    voice.speak(text, speakflags::Sync | speakflags::IsNotXml);
    if (!voice.setAudioOutputSpeakers())
        return -1;
    return t.nsecsElapsed() / 1e9;
}

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double viaCommandLine(const QString& textFile, const QTemporaryDir& dir)
{
    QElapsedTimer t;
    t.start();
    const QString raw = dir.filePath(QStringLiteral("espeak.wav"));
    if (!run(QStringLiteral("espeak-ng"), {QStringLiteral("-f"), textFile, QStringLiteral("-w"), raw})
        || !run(QStringLiteral("sox"),
            {QStringLiteral("-V1"), raw, QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"),
                dir.filePath(QStringLiteral("pipe.wav"))}))
        return -1;
    return t.nsecsElapsed() / 1e9;
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int memoryCase(const QString& where, int words)
{
    Trace trace;
    QString error;
    auto voice = EspeakVoice::create(trace, {}, &error);
    if (!voice) {
        std::fprintf(stderr, "no voice: %s\n", qPrintable(error));
        return 1;
    }
    const QString text = document(words);
    QElapsedTimer t;
    t.start();
    if (where == QLatin1String("file")) {
        QTemporaryDir dir;
        if (viaVoice(*voice, text, dir.filePath(QStringLiteral("doc.wav"))) < 0)
            return 1;
    } else {
        voice->speak(text, speakflags::Async | speakflags::IsNotXml);
        wait(5000);
        voice->pause();
        wait(3000);
        voice->resume();
        wait(2000);
        voice->speak(QString(), speakflags::PurgeBeforeSpeak);
    }
    std::printf("peak_kb %ld seconds %.2f\n", peakKb(), t.nsecsElapsed() / 1e9);
    return 0;
}

QString childLine(const QString& where, int words)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), where, QString::number(words)});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return QStringLiteral("failed");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("--memory"))
        return memoryCase(args[2], args[3].toInt());
    const int runs = args.size() >= 2 ? std::max(args[1].toInt(), 1) : 3;

    Trace trace;
    QString error;
    auto voice = EspeakVoice::create(trace, {}, &error);
    if (!voice) {
        std::fprintf(stderr, "no voice: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    bool pass = true;
    std::printf("%-36s %10s %10s %8s %s\n", "document -> 48 kHz stereo WAV", "Sayo s", "cli s", "ratio", "(>= 1.5)");
    for (int words : {1000, 10000}) {
        const QString text = document(words);
        const QString textFile = dir.filePath(QStringLiteral("doc%1.txt").arg(words));
        QFile f(textFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0)
            return 1;
        f.close();
        double sayo = std::numeric_limits<double>::max();
        double cli = std::numeric_limits<double>::max();
        for (int i = 0; i < runs; ++i) {
            const double a = viaVoice(*voice, text, dir.filePath(QStringLiteral("sayo.wav")));
            const double b = viaCommandLine(textFile, dir);
            if (a < 0 || b < 0) {
                std::fprintf(stderr, "a recording failed\n");
                return 1;
            }
            sayo = std::min(sayo, a);
            cli = std::min(cli, b);
        }
        const double ratio = cli / sayo;
        pass = pass && ratio >= 1.5;
        std::printf("%-36s %10.2f %10.2f %8.2f %s\n", qPrintable(QStringLiteral("%1 words").arg(words)), sayo, cli,
            ratio, ratio >= 1.5 ? "PASS" : "FAIL");
    }
    voice.reset();
    std::printf("\npeak memory, 100,000 words (<= 200 MB)\n");
    for (const char* where : {"speakers", "file"}) {
        const QString line = childLine(QString::fromLatin1(where), 100000);
        const long kb = line.section(' ', 1, 1).toLong();
        const bool ok = kb > 0 && kb <= 200 * 1024;
        pass = pass && ok;
        std::printf("%-10s %s  %s\n", where, qPrintable(line), ok ? "PASS" : "FAIL");
    }
    return pass ? 0 : 2;
}
