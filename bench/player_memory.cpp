// The document player with a large document: peak memory, the time to take the document and to fill the text box,
// and the cost of selecting one spoken word. Runs on the simulated desktop with the scripted voice and Qt's
// offscreen platform, so it needs no display:
//   build/bench/sayo-bench-player [WORDS]        (default 100000)
#include "BenchStats.h"
#include "app/WireParts.h"
#include "core/App.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimPlatform.h"
#include "speech_out/frmSpeakFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace sayo;

namespace {

/// Kilobytes of a /proc/self/status field (VmRSS now, VmHWM the peak).
long statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<int>(qstrlen(field)) + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

struct Word {
    int pos;
    int len;
};

/// words words of 3 to 10 letters, a line break after every 12 and a full stop after every 15; the word places.
QString makeDocument(int words, std::vector<Word>* places)
{
    static const char* const pool[] = {"the", "river", "lantern", "morning", "quietly", "garden", "silverware",
        "harbor", "meadows", "candle", "thunder", "orchard", "kettle"};
    QString text;
    text.reserve(words * 8);
    for (int i = 0; i < words; ++i) {
        const QString w = QString::fromLatin1(pool[(i * 7 + i / 13) % 13]);
        places->push_back({static_cast<int>(text.size()), static_cast<int>(w.size())});
        text += w;
        if (i % 15 == 14)
            text += u'.';
        text += (i % 12 == 11) ? QStringLiteral("\r\n") : QStringLiteral(" ");
    }
    return text;
}

double msSince(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

void printStats(const char* what, const std::vector<double>& ms)
{
    const bench::Stats s = bench::stats(ms);
    std::printf("%-44s median %8.4f ms  p90 %8.4f ms  max %8.3f ms  (%zu)\n", what, s.median, s.p90, s.max, ms.size());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    const int words = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;

    QTemporaryDir dir;
    auto c = std::make_unique<ManualClock>();
    ManualClock* clock = c.get();
    auto sim = makeSimPlatform(std::move(c), true);
    App app(sim->platform, AppPaths{dir.path(), dir.path(), QStringLiteral("sayo"), {}});
    wireParts(app);
    app.start();
    clock->runPosted();
    const long startKb = statusKb("VmRSS:");

    std::vector<Word> places;
    const QString text = makeDocument(words, &places);
    // The box and the voice count a line break as one character.
    std::vector<Word> spoken;
    int shift = 0;
    for (size_t i = 0; i < places.size(); ++i) {
        spoken.push_back({places[i].pos - shift, places[i].len});
        if (i % 12 == 11)
            ++shift;
    }
    sim->desktop->addWindow(5, {.title = "Big", .editor = true, .text = text});
    sim->desktop->focus(5);
    const long documentKb = statusKb("VmRSS:");

    QElapsedTimer t;
    t.start();
    OpenDocumentPlayer(app, 5);
    clock->runPosted();
    qt.processEvents();
    const double takeMs = msSince(t);
    frmSpeakFile& player = *app.find<frmSpeakFile>();

    t.start();
    player.cmdPlay_Click();
    qt.processEvents(); // the first paint of the filled box
    const double playMs = msSince(t);

    // One word after another, as the voice's events select them, with and without a repaint between.
    std::vector<double> select;
    const size_t step = std::max<size_t>(1, spoken.size() / 20000);
    for (size_t i = 0; i < spoken.size(); i += step) {
        QElapsedTimer w;
        w.start();
        player.WordDone(spoken[i].pos, spoken[i].len);
        select.push_back(msSince(w));
    }
    std::vector<double> selectPaint;
    for (size_t i = 0; i < spoken.size(); i += std::max<size_t>(1, spoken.size() / 2000)) {
        QElapsedTimer w;
        w.start();
        player.WordDone(spoken[i].pos, spoken[i].len);
        qt.processEvents();
        selectPaint.push_back(msSince(w));
    }
    player.WordDone(spoken.back().pos, spoken.back().len);
    const bool aligned
        = player.txtText()->textCursor().selectedText() == text.mid(places.back().pos, places.back().len);

    // A seek to the middle: the box is filled again with the remaining half.
    t.start();
    player.SldrProgress()->setSliderDown(true);
    player.SldrProgress()->setSliderPosition(50);
    player.SldrProgress()->setSliderDown(false);
    qt.processEvents();
    const double seekMs = msSince(t);

    std::printf("document: %d words, %lld characters (%.1f MB as UTF-16)\n", words, static_cast<long long>(text.size()),
        text.size() * 2 / 1048576.0);
    std::printf("take the document (Control+3, copy, box)  %10.1f ms\n", takeMs);
    std::printf("Play: fill the box, speak                  %10.1f ms\n", playMs);
    std::printf("seek to 50: fill again, speak              %10.1f ms\n", seekMs);
    printStats("select a word (WordDone)", select);
    printStats("select a word and repaint", selectPaint);
    std::printf("last selected word matches the text: %s\n", aligned ? "yes" : "NO");
    std::printf("RSS after start %ld kB, with the editor's copy %ld kB, now %ld kB, peak %ld kB (%.1f MB)\n", startKb,
        documentKb, statusKb("VmRSS:"), statusKb("VmHWM:"), statusKb("VmHWM:") / 1024.0);
    app.unloadAllForms();
    return 0;
}
