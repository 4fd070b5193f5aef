// Control+1 to the first sound played: the real sayo program reads a 20-word selection of mousepad aloud with its
// espeak-ng voice.
//
// Run inside the private test desktop:
//   scripts/test-desktop build/bench/sayo-bench-read-selection [ROUNDS]
// Each round presses Control+1 with xdotool and counts the samples of the desktop's speakers (the monitor of its
// null sink, recorded with parec at 16 kHz) from the moment of the key press to the first loud one; Control+2 then
// stops the reading and the next round waits for silence. The figure includes xdotool's own start and parec's
// buffering (about 20 ms), so it errs on the slow side. Median of ROUNDS (default 20); target ≤ 250 ms.
#include "BenchStats.h"
#include "support/AccessibleProbe.h"
#include "support/TestDesktopApps.h"
#include "voice/VoiceSession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace sayo;
using namespace sayo::testsupport;

namespace {

constexpr int Rate = 16000;
constexpr int Loud = 500;

/// The speakers, read as they play.
class Speakers {
public:
    bool start()
    {
        m_parec.start(QStringLiteral("parec"),
            {QStringLiteral("-d"), QStringLiteral("sayo_null.monitor"), QStringLiteral("--raw"),
                QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(Rate), QStringLiteral("--channels=1"),
                QStringLiteral("--latency-msec=20")});
        return m_parec.waitForStarted(5000);
    }
    ~Speakers()
    {
        m_parec.kill();
        m_parec.waitForFinished(3000);
    }

    /// Reads what arrived; the index of the first loud sample among it, or -1.
    long read()
    {
        m_parec.waitForReadyRead(10);
        m_pending += m_parec.readAllStandardOutput();
        long loud = -1;
        const qsizetype whole = m_pending.size() / 2 * 2;
        const auto* samples = reinterpret_cast<const qint16*>(m_pending.constData());
        for (qsizetype i = 0; i < whole / 2; ++i) {
            if (loud < 0 && std::abs(samples[i]) >= Loud)
                loud = m_count + i;
            m_quiet = std::abs(samples[i]) >= Loud ? 0 : m_quiet + 1;
        }
        m_count += whole / 2;
        m_pending.remove(0, whole);
        return loud;
    }
    /// Samples received so far.
    long count() const { return m_count; }

    /// Waits until the speakers have been silent for ms; false after timeoutMs.
    bool waitForSilence(int ms, int timeoutMs)
    {
        const long until = m_count + static_cast<long>(timeoutMs) * Rate / 1000;
        while (m_count < until) {
            read();
            if (m_quiet >= static_cast<long>(ms) * Rate / 1000)
                return true;
            VoiceSession::waitFor([] { return false; }, 1);
        }
        return false;
    }

private:
    QProcess m_parec;
    QByteArray m_pending;
    long m_count = 0;
    long m_quiet = 0;
};

bool key(const QString& keys)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

int fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    if (!insideTestDesktop()) {
        std::fprintf(stderr, "run me inside scripts/test-desktop\n");
        return 2;
    }
    const QString selection = QStringLiteral(
        "The quick brown fox jumps over the lazy dog while the farmer reads his paper under an old oak tree.");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.txt"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write((selection + u'\n').toUtf8()) < 0)
            return fail("cannot write the document");
    }
    DesktopApp editor;
    QString error;
    const WindowId window = editor.start(QStringLiteral("mousepad"), {file}, &error);
    if (!window)
        return fail(qPrintable(error));
    const qint64 pid = editor.pid();
    if (!VoiceSession::waitFor([&] { return accessible::text(pid).value_or(QString()).contains(selection); }))
        return fail("mousepad's text is not on the accessibility bus");

    VoiceSession session;
    // The splash window takes the front while it shows.
    if (!session.start(&error) || !session.expectLine(QStringLiteral("unload frmSplash")))
        return fail(qPrintable(QStringLiteral("sayo did not start: ") + error));
    const std::optional<QRect> page = accessible::rect(pid, AccessibleKind::EditorText);
    if (!page
        || QProcess::execute(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(page->center().x()), QString::number(page->center().y()),
                   QStringLiteral("click"), QStringLiteral("1")})
            != 0
        || !VoiceSession::waitFor([&] { return session.activeWindow() == window; }, 10000)
        || !accessible::select(pid, 0, static_cast<int>(selection.size())))
        return fail("cannot select the text in mousepad");

    Speakers speakers;
    if (!speakers.start())
        return fail("parec does not start");
    std::vector<double> ms;
    std::vector<double> wall; // when the first loud sample reached the bench: a check on the sample count
    int missed = 0;
    for (int i = 0; i < rounds; ++i) {
        if (!speakers.waitForSilence(500, 10000))
            return fail("the speakers never fall silent");
        speakers.read();
        const long pressed = speakers.count();
        QElapsedTimer clock;
        clock.start();
        QProcess press;
        press.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+1")});
        long loud = -1;
        while (loud < 0 && speakers.count() - pressed < 5 * Rate)
            loud = speakers.read();
        const double arrived = clock.nsecsElapsed() / 1e6;
        press.waitForFinished(5000);
        if (loud < 0) {
            ++missed;
        } else {
            ms.push_back((loud - pressed) * 1000.0 / Rate);
            wall.push_back(arrived);
        }
        key(QStringLiteral("ctrl+2"));
    }
    const bench::Stats s = bench::stats(ms);
    std::printf("Control+1 -> first sound, %d words in mousepad: n=%zu median %.1f ms   p90 %.1f ms   max %.1f ms   "
                "(target median <= 250 ms: %s); %d round(s) without sound\n",
        static_cast<int>(selection.split(u' ').size()), ms.size(), s.median, s.p90, s.max,
        !ms.empty() && s.median <= 250 ? "PASS" : "FAIL", missed);
    const bench::Stats w = bench::stats(wall);
    std::printf(
        "  (by the wall clock, until the sample was read here: median %.1f ms   max %.1f ms)\n", w.median, w.max);
    return 0;
}
