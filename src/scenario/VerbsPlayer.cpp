// Scenario verbs of the document player: answers to file dialogs, the user acting while Sayo waits (a recording),
// and the check of a written WAV file.
#include "ScenarioRunner.h"
#include "ScenarioVerbs.h"

#include "platform/Trace.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimPlatform.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <memory>
#include <vector>

namespace sayo {

namespace {

using Args = ScenarioRunner::Args;

/// PATH of a verb: PROGDIR stands for the program folder, and a relative path is inside it.
QString scenarioPath(ScenarioRunner& r, QString path)
{
    if (path.startsWith(QLatin1String("PROGDIR")))
        path.replace(0, 7, r.folder());
    return QDir(r.folder()).absoluteFilePath(path);
}

/// The format of a PCM WAV file, or why it is not one.
struct WavFacts {
    int rate = 0;
    int bits = 0;
    int channels = 0;
    qint64 dataBytes = 0;
    QString error;
};

/// Whether the PCM data after the header (at the file's position) has a sample away from silence.
bool holdsSound(QFile& file, int bits)
{
    while (!file.atEnd()) {
        const QByteArray block = file.read(64 * 1024);
        if (block.isEmpty())
            return false;
        const auto* bytes = reinterpret_cast<const uchar*>(block.constData());
        for (qsizetype i = 0; i < block.size(); ++i) {
            // 8-bit samples are silent at 0x80; 16-bit ones at 0 (both bytes).
            if (bits == 8 ? bytes[i] != 0x80 : bytes[i] != 0)
                return true;
        }
    }
    return false;
}

WavFacts readWav(const QString& path)
{
    WavFacts f;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        f.error = QStringLiteral("no file %1").arg(path);
        return f;
    }
    const QByteArray head = file.read(44);
    if (head.size() < 44 || !head.startsWith("RIFF") || head.mid(8, 8) != "WAVEfmt ") {
        f.error = QStringLiteral("not a WAV file");
        return f;
    }
    const char* d = head.constData();
    f.channels = qFromLittleEndian<quint16>(d + 22);
    f.rate = static_cast<int>(qFromLittleEndian<quint32>(d + 24));
    f.bits = qFromLittleEndian<quint16>(d + 34);
    f.dataBytes = qFromLittleEndian<quint32>(d + 40);
    if (head.mid(36, 4) != "data" || f.dataBytes == 0 || file.size() < 44 + f.dataBytes) {
        f.error = QStringLiteral("no sound in the file (data %1 bytes)").arg(f.dataBytes);
        return f;
    }
    if (!holdsSound(file, f.bits))
        f.error = QStringLiteral("the file holds only silence");
    return f;
}

bool checkWav(ScenarioRunner& r, const Args& a)
{
    if (a.size() != 4 || !a[0].quoted)
        return r.fail(QStringLiteral("check wav \"PATH\" RATE BITS CHANNELS"));
    const QString path = scenarioPath(r, a[0].text);
    const WavFacts f = readWav(path);
    if (!f.error.isEmpty())
        return r.fail(f.error);
    const QString got = QStringLiteral("%1 %2 %3").arg(f.rate).arg(f.bits).arg(f.channels);
    const QString want = QStringLiteral("%1 %2 %3").arg(a[1].text, a[2].text, a[3].text);
    return got == want || r.fail(QStringLiteral("the file is %1").arg(got));
}

/// Lines the user will act when their time comes: at a clock timer, or while Sayo sleeps in a synchronous wait.
struct LaterLines {
    struct Item {
        std::int64_t due = 0;
        QString line;
    };
    std::vector<Item> items;
    std::unique_ptr<Timer> timer;

    void runDue(ScenarioRunner& r)
    {
        const std::int64_t now = r.clock().tickCount();
        for (auto it = items.begin(); it != items.end();) {
            if (it->due > now) {
                ++it;
                continue;
            }
            const QString line = it->line;
            it = items.erase(it);
            // What the event loop of a real wait would have delivered by now (the voice's events) comes first.
            r.clock().runPosted();
            if (!r.runNestedLine(line))
                r.sim().platform.trace(QStringLiteral("error later: %1: %2").arg(line, r.lastError()));
            it = items.begin(); // the line may have queued more
        }
        rearm(r);
    }

    void rearm(ScenarioRunner& r)
    {
        if (items.empty()) {
            timer->setEnabled(false);
            return;
        }
        std::int64_t next = items.front().due;
        for (const Item& i : items)
            next = std::min(next, i.due);
        timer->setInterval(static_cast<int>(std::max<std::int64_t>(next - r.clock().tickCount(), 1)));
        timer->setEnabled(true);
    }
};

bool later(ScenarioRunner& r, const std::shared_ptr<LaterLines>& lines, const Args& a)
{
    bool ok = false;
    const int ms = a.size() == 2 ? a[0].text.toInt(&ok) : 0;
    if (!ok || ms < 0 || !a[1].quoted)
        return r.fail(QStringLiteral("later MS \"LINE\""));
    ManualClock& clock = r.clock();
    if (!lines->timer) {
        lines->timer = clock.createTimer(1, [&r, weak = std::weak_ptr<LaterLines>(lines)] {
            if (auto l = weak.lock())
                l->runDue(r);
        });
        clock.setSleepHook([&r, weak = std::weak_ptr<LaterLines>(lines)] {
            if (auto l = weak.lock(); l && !l->items.empty())
                l->runDue(r);
        });
    }
    lines->items.push_back({clock.tickCount() + ms, a[1].text});
    lines->rearm(r);
    return true;
}

bool fileDialog(ScenarioRunner& r, const Args& a)
{
    if (a.size() != 1)
        return r.fail(QStringLiteral("file-dialog \"PATH\"|cancel"));
    if (!a[0].quoted && a[0].text == QLatin1String("cancel")) {
        r.sim().desktop->queueFileDialogAnswer(std::nullopt);
        return true;
    }
    if (!a[0].quoted)
        return r.fail(QStringLiteral("file-dialog \"PATH\"|cancel"));
    r.sim().desktop->queueFileDialogAnswer(scenarioPath(r, a[0].text));
    return true;
}

} // namespace

void addPlayerVerbs(ScenarioRunner& r)
{
    auto lines = std::make_shared<LaterLines>();
    r.addVerb(QStringLiteral("file-dialog"), [&r](const Args& a) { return fileDialog(r, a); });
    r.addVerb(QStringLiteral("later"), [&r, lines](const Args& a) { return later(r, lines, a); });
    r.addCheck(QStringLiteral("wav"), [&r](const Args& a) { return checkWav(r, a); });
}

} // namespace sayo
