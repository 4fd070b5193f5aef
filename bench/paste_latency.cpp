// Paste latency of a dictated phrase into real editors, next to typing it.
//
// Run inside the private test desktop:
//   scripts/test-desktop build/bench/sayo-bench-paste [PHRASES]
// For each editor it pastes PHRASES phrases of 100 characters the way
// dictation delivers them (keep the user's clipboard text, put the phrase on
// the clipboard, Ctrl+V, wait until the editor fetched it, put the user's
// text back) and times each one; then it types a few of the same phrases
// with `xdotool type` and times those.
#include "BenchStats.h"
#include "dictation/SendKeys.h"
#include "platform/x11/X11Desktop.h"
#include "support/TestDesktopApps.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace sayo;

namespace {

QString phrase(int i)
{
    QString text = QStringLiteral("Phrase %1 of the paste bench: the quick brown fox jumps over the lazy dog. ").arg(i);
    while (text.size() < 100)
        text += u'x';
    return text.left(99) + u' ';
}

std::vector<double> pasteTimes(X11Desktop& desktop, Trace& trace, int phrases, int* failures)
{
    std::vector<double> times;
    const QString user = QStringLiteral("the user's own clipboard text");
    desktop.clipboard->setClipboardText(user);
    for (int i = 0; i < phrases; ++i) {
        QElapsedTimer t;
        t.start();
        const QString saved = desktop.clipboard->clipboardText();
        desktop.clipboard->setClipboardText(phrase(i));
        SendKeySequence(*desktop.keys, trace, QStringLiteral("^v"));
        if (!desktop.clipboard->waitForClipboardFetch(desktop.windows->foreground(), 2000))
            ++*failures;
        desktop.clipboard->setClipboardText(saved);
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    if (desktop.clipboard->clipboardText() != user)
        ++*failures;
    return times;
}

std::vector<double> typeTimes(X11Desktop& desktop, int phrases)
{
    std::vector<double> times;
    for (int i = 0; i < phrases; ++i) {
        QElapsedTimer t;
        t.start();
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), phrase(i)});
        desktop.keys->waitForInputProcessed();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return times;
}

void report(const char* editor, const char* how, const std::vector<double>& ms)
{
    const bench::Stats s = bench::stats(ms);
    std::printf("%-10s %-14s n=%-4zu median %7.1f ms   p90 %7.1f ms   max %7.1f ms\n", editor, how, ms.size(), s.median,
        s.p90, s.max);
}

} // namespace

int main(int argc, char** argv)
{
    const int phrases = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    if (!testsupport::insideTestDesktop()) {
        std::fprintf(stderr, "run me inside scripts/test-desktop\n");
        return 2;
    }
    Trace trace;
    QString error;
    auto desktop = X11Desktop::connect(trace, &error);
    if (!desktop) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    for (const char* editor : {"mousepad", "featherpad"}) {
        testsupport::DesktopApp app;
        const WindowId w = app.start(QString::fromLatin1(editor), {}, &error);
        if (!w || !desktop->windows->setForeground(w)) {
            std::fprintf(stderr, "%s: %s\n", editor, qPrintable(error));
            continue;
        }
        int failures = 0;
        const auto pasted = pasteTimes(*desktop, trace, phrases, &failures);
        const auto typed = typeTimes(*desktop, std::max(3, phrases / 10));
        report(editor, "paste", pasted);
        report(editor, "xdotool type", typed);
        const double speedup = bench::stats(typed).median / std::max(0.001, bench::stats(pasted).median);
        std::printf("%-10s paste is %.0fx faster than typing; %d paste(s) not fetched or clipboard not restored\n",
            editor, speedup, failures);
    }
    return 0;
}
