// Dictation into real editors: the time from a Recognition event to the user's clipboard text being back, and the
// time to locate a double-clicked word in a long dictated document.
//
// Run inside the private test desktop:
//   scripts/test-desktop build/bench/sayo-bench-dictation [PHRASES] [WORDS] [PARAGRAPH] [EDITOR]
// For mousepad and featherpad (or EDITOR alone) it runs Sayo's Dictation Tool on the X11 desktop (the scripted
// engine stands in for the recognizer only), delivers PHRASES phrases of 10 words (default 50) and times each from
// the moment the Recognition event is handled until delivery returned (pasted, the editor served, the clipboard
// restored). Then it dictates WORDS words in all (default 2000), selects a word near the start, in the middle and
// at the end as a double-click leaves it (through the accessibility bus, so no keys are queued in the editor) and
// times LocateClickedPhrase until the alternates window holds the phrase. A paragraph break follows every
// PARAGRAPH words (default 100; 0 makes one long line).
#include "BenchStats.h"
#include "app/WireParts.h"
#include "core/App.h"
#include "correction/frmDicAlternates.h"
#include "correction/frmWordNotFound.h"
#include "correction/mDoubleClick.h"
#include "dictation/DictationSession.h"
#include "dictation/SendKeys.h"
#include "dictation/frmFreeDic.h"
#include "platform/linux/QtClock.h"
#include "platform/sim/MemoryMixer.h"
#include "platform/sim/MemorySettingsStore.h"
#include "platform/sim/MemoryShell.h"
#include "platform/sim/ScriptedSpeechEngine.h"
#include "platform/x11/X11Desktop.h"
#include "support/AccessibleProbe.h"
#include "support/TestDesktopApps.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace sayo;
namespace accessible = sayo::testsupport::accessible;

namespace {

const QString UserText = QStringLiteral("the user's own clipboard text");

/// Phrase i: ten words, different for every phrase so each is found by its own words; a paragraph break after
/// every `paragraph` words (none when 0).
QString tenWords(int i, int paragraph)
{
    const bool lastOfParagraph = paragraph > 0 && (i + 1) * 10 % paragraph == 0;
    return QStringLiteral("phrase%1 the quick brown fox jumps over the lazy dog").arg(i)
        + (lastOfParagraph ? QStringLiteral("\n\n") : QString());
}

/// One Sayo with its Dictation Tool dictating into the editor in front.
class Dictation {
public:
    Dictation(std::unique_ptr<X11Desktop> desktop, const QString& folder)
    {
        if (!qEnvironmentVariableIsEmpty("SAYO_DEBUG"))
            m_platform.trace.setSink([](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); });
        m_platform.clock = std::make_unique<QtClock>();
        m_platform.settings = std::make_unique<MemorySettingsStore>();
        m_platform.shell = std::make_unique<MemoryShell>(m_platform.trace);
        m_platform.mixer = std::make_unique<MemoryMixer>();
        m_desktop = desktop.get();
        m_platform.desktop = std::move(desktop);
        auto engine = std::make_unique<ScriptedSpeechEngine>(*m_platform.clock, m_platform.trace);
        m_engine = engine.get();
        m_platform.engine = std::move(engine);
        m_app = std::make_unique<App>(m_platform, AppPaths{folder, folder, QStringLiteral("sayo"), QString()});
        wireParts(*m_app);
    }
    ~Dictation()
    {
        if (m_app->isLoaded(QString::fromLatin1(frmFreeDic::FormName)))
            tool().cmdStop_Click();
        m_app->unloadAllForms();
    }

    App& app() { return *m_app; }
    X11Desktop& desktop() { return *m_desktop; }
    frmFreeDic& tool() { return m_app->form<frmFreeDic>(); }

    /// Start, the user going back to the editor, and the first hypothesis, which takes the editor as the target.
    bool start(WindowId editor)
    {
        // One cut first: a freshly started editor can be slow to serve its first clipboard, which would fail the
        // dictation's probe and stop the session before the bench began.
        SendKeySequence(*m_desktop->keys, m_platform.trace, QStringLiteral(".+{LEFT}^x"));
        m_desktop->keys->waitForInputProcessed();
        m_desktop->clipboard->clipboardText();
        m_desktop->clipboard->setClipboardText(UserText);
        tool().show();
        // The window manager gives the new window the focus a moment after it maps; the editor must come after.
        testsupport::runEventsUntil(
            [&] { return m_desktop->windows->foreground() == m_desktop->windows->windowIdOf(tool()); }, 2000);
        tool().cmdStart_Click();
        // A freshly started editor answers a ping only once it is ready for keys.
        if (!m_desktop->windows->setForeground(editor))
            return false;
        m_desktop->keys->waitForInputProcessed();
        m_engine->hypothesis(QStringLiteral("hello"));
        return testsupport::runEventsUntil([&] { return m_app->dictation().TargetWindow != 0; }, 10000);
    }

    /// Delivers one phrase; the milliseconds from the Recognition handler to delivery's end, or -1.
    double deliver(const QString& text)
    {
        const int before = m_app->dictation().store.PhraseCount;
        m_engine->dictate(text, {text.toUpper(), text + QStringLiteral(" too")});
        QElapsedTimer t;
        t.start();
        // The engine posts the event; the first pass of the loop runs the handler, which returns after delivery.
        while (m_app->dictation().store.PhraseCount == before && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        return m_app->dictation().store.PhraseCount > before ? t.nsecsElapsed() / 1e6 : -1;
    }

private:
    Platform m_platform;
    X11Desktop* m_desktop = nullptr;
    ScriptedSpeechEngine* m_engine = nullptr;
    std::unique_ptr<App> m_app;
};

/// Selects the word at pos as a double-click leaves it, through the accessibility bus: no keys, so the editor is
/// as idle as after a real double-click. False when the editor never showed the word selected.
bool selectWord(qint64 pid, const QString& document, int pos)
{
    int end = pos;
    while (end < document.size() && !document[end].isSpace())
        ++end;
    const QString word = document.mid(pos, end - pos);
    return accessible::select(pid, pos, end)
        && testsupport::runEventsUntil([&] { return accessible::selection(pid) == word; }, 60000);
}

/// Whether the alternates window shows the phrase that holds the word at pos (each phrase starts with "phraseN").
bool shownPhraseHoldsWordAt(Dictation& d, const QString& document, int pos)
{
    auto* window = d.app().find<frmDicAlternates>();
    if (!window)
        return false;
    const qsizetype from = document.lastIndexOf(QStringLiteral("phrase"), pos, Qt::CaseInsensitive);
    if (from < 0)
        return false;
    const QString first = document.mid(from).section(u' ', 0, 0);
    if (!qEnvironmentVariableIsEmpty("SAYO_DEBUG"))
        std::fprintf(stderr, "clicked at %d in a phrase starting \"%s\"; shown \"%s\"\n", pos, qPrintable(first),
            qPrintable(window->OriginalPhrase));
    return window->OriginalPhrase.trimmed().startsWith(first, Qt::CaseInsensitive);
}

void benchDelivery(Dictation& d, const char* editor, int phrases, int paragraph)
{
    std::vector<double> times;
    int failures = 0;
    for (int i = 0; i < phrases; ++i) {
        const double ms = d.deliver(tenWords(i, paragraph));
        if (ms < 0)
            ++failures;
        else
            times.push_back(ms);
        if (d.desktop().clipboard->clipboardText() != UserText)
            ++failures;
    }
    const bench::Stats s = bench::stats(times);
    std::printf("%-10s delivery of a 10-word phrase  n=%-4zu median %6.1f ms  p90 %6.1f ms  max %6.1f ms  "
                "(target median <= 60 ms) %s; %d failure(s)\n",
        editor, times.size(), s.median, s.p90, s.max, s.median <= 60 && failures == 0 ? "PASS" : "FAIL", failures);
}

void benchLocate(Dictation& d, const char* editor, const testsupport::DesktopApp& app, int words, int paragraph)
{
    int phrases = d.app().dictation().store.PhraseCount;
    for (; phrases * 10 < words; ++phrases)
        d.deliver(tenWords(phrases, paragraph));
    // The editor lays out what was pasted after it served the clipboard: wait until it shows the last phrase.
    QString document;
    const QString last = tenWords(phrases - 1, 0).section(u' ', 0, 0);
    testsupport::runEventsUntil(
        [&] {
            document = accessible::text(app.pid()).value_or(QString());
            return document.contains(last, Qt::CaseInsensitive);
        },
        120000);
    const qsizetype tokens = document.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size();
    qsizetype longestLine = 0;
    for (const QString& line : document.split(u'\n'))
        longestLine = std::max(longestLine, line.size());
    std::printf("%-10s document of %lld words, %lld characters, longest line %lld characters\n", editor,
        static_cast<long long>(tokens), static_cast<long long>(document.size()), static_cast<long long>(longestLine));
    const QString alternates = QString::fromLatin1(frmDicAlternates::FormName);
    const QString notFound = QString::fromLatin1(frmWordNotFound::FormName);
    const struct {
        const char* where;
        double fraction;
    } places[] = {{"start", 0.01}, {"middle", 0.5}, {"end", 0.99}};
    for (const auto& place : places) {
        // The start of a word about that far into the document.
        int pos = static_cast<int>(document.size() * place.fraction);
        while (pos > 0 && !document[pos - 1].isSpace())
            --pos;
        if (!selectWord(app.pid(), document, pos)) {
            std::printf("%-10s the word at the %s could not be selected\n", editor, place.where);
            continue;
        }
        QElapsedTimer t;
        t.start();
        LocateClickedPhrase(d.app());
        const double ms = t.nsecsElapsed() / 1e6;
        const bool right = shownPhraseHoldsWordAt(d, document, pos);
        std::printf("%-10s locate a double-clicked word at the %-6s %9.1f ms  %s\n", editor, place.where, ms,
            right                            ? "(its phrase)"
                : d.app().isLoaded(notFound) ? "(word not found)"
                                             : "(WRONG phrase or none)");
        d.app().unloadForm(alternates);
        d.app().unloadForm(notFound);
        d.app().dictation().DicCorrectionOpen = false;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int phrases = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int words = argc > 2 ? std::max(10, std::atoi(argv[2])) : 2000;
    const int paragraph = argc > 3 ? std::max(0, std::atoi(argv[3])) : 100;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!testsupport::insideTestDesktop()) {
        std::fprintf(stderr, "run me inside scripts/test-desktop\n");
        return 2;
    }
    // Qt editors (featherpad) show their text on the accessibility bus only when asked to at start.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QStringList editors = {QStringLiteral("mousepad"), QStringLiteral("featherpad")};
    if (argc > 4)
        editors = {QString::fromLocal8Bit(argv[4])};
    for (const QString& name : editors) {
        const QByteArray latin = name.toLocal8Bit();
        const char* editor = latin.constData();
        Trace connectTrace;
        QString error;
        auto desktop = X11Desktop::connect(connectTrace, &error);
        testsupport::DesktopApp app;
        const WindowId w = desktop ? app.start(name, {}, &error) : 0;
        if (!w) {
            std::fprintf(stderr, "%s: %s\n", editor, qPrintable(error));
            continue;
        }
        QTemporaryDir folder;
        Dictation d(std::move(desktop), folder.path());
        if (!d.start(w)) {
            std::fprintf(stderr, "%s: dictation did not take the editor as its target\n", editor);
            continue;
        }
        benchDelivery(d, editor, phrases, paragraph);
        benchLocate(d, editor, app, words, paragraph);
    }
    return 0;
}
