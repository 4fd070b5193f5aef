/*
 * Runs scenario scripts against the whole program on the simulated platform. The constructor
 * builds that platform around a manual clock, routes every trace line into the transcript, and
 * registers the core verbs and checks before the verbs of each feature. runScript feeds the script
 * line by line to runLine. runLine tokenizes the line and sends it either to a check or to a verb;
 * it then runs posted work and fails the line on any new "error " transcript line. The expect
 * verbs search the transcript from a shared position that only moves forward.
 */
#include "ScenarioRunner.h"

#include "ScenarioVerbs.h"

#include "app/WireParts.h"
#include "core/App.h"
#include "core/Form1.h"
#include "dictation/SendKeys.h"
#include "platform/Guard.h"
#include "platform/VirtualKeys.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/MemorySettingsStore.h"
#include "platform/sim/MemoryShell.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimPlatform.h"

#include <QFile>
#include <QFileInfo>

namespace sayo {

using scenario::Token;

namespace {

// "CTRL+1", "ALT+F12", "F12" -> modifiers and key.
std::optional<std::pair<int, int>> parseHotKey(const QString& text)
{
    // Every part but the last must be a modifier. "CTRL+ALT+F12" gives Control|Alt with F1+11, and
    // "CTRL+" fails because its key part is empty.
    int mods = 0;
    const QStringList parts = text.toUpper().split(u'+');
    for (const QString& m : parts.mid(0, parts.size() - 1)) {
        if (m == QLatin1String("CTRL"))
            mods |= vk::ModControl;
        else if (m == QLatin1String("ALT"))
            mods |= vk::ModAlt;
        else if (m == QLatin1String("SHIFT"))
            mods |= vk::ModShift;
        else if (m == QLatin1String("WIN"))
            mods |= vk::ModWin;
        else
            return std::nullopt;
    }
    const QString key = parts.last();
    // The text was uppercased, so "ctrl+a" yields the character code of 'A', 65, as the key.
    if (key.size() == 1 && (key[0].isDigit() || (key[0] >= u'A' && key[0] <= u'Z')))
        return std::make_pair(mods, static_cast<int>(key[0].unicode()));
    bool ok = false;
    // "F12" gives 12. A bare "F" has nothing to convert, so ok stays false. F0 and F17 fall
    // outside 1..16 and are rejected.
    const int f = key.startsWith(u'F') ? key.mid(1).toInt(&ok) : 0;
    if (ok && f >= 1 && f <= 16)
        return std::make_pair(mods, vk::F1 + f - 1);
    return std::nullopt;
}

std::optional<MsgButton> parseButton(const QString& text)
{
    // The lookup is case-sensitive, so "ok" is no button. The map also accepts Abort, Retry and
    // Ignore.
    static const std::map<QString, MsgButton> buttons{
        {QStringLiteral("OK"), MsgButton::OK},
        {QStringLiteral("Cancel"), MsgButton::Cancel},
        {QStringLiteral("Yes"), MsgButton::Yes},
        {QStringLiteral("No"), MsgButton::No},
        {QStringLiteral("Abort"), MsgButton::Abort},
        {QStringLiteral("Retry"), MsgButton::Retry},
        {QStringLiteral("Ignore"), MsgButton::Ignore},
    };
    const auto it = buttons.find(text);
    return it == buttons.end() ? std::nullopt : std::optional<MsgButton>(it->second);
}

bool isPlainFileName(const QString& name)
{
    // Names with a slash, and the names "." and "..", are refused, so a name cannot point into a
    // subfolder or the parent of the program folder.
    return !name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

ScenarioRunner::ScenarioRunner()
{
    // The raw pointer is taken before ownership moves into the platform; m_clock stays usable
    // while m_sim lives.
    auto clock = std::make_unique<ManualClock>();
    m_clock = clock.get();
    m_sim = makeSimPlatform(std::move(clock), true);
    // Every trace line of the platform and of Sayo becomes a transcript line through record.
    m_sim->platform.trace.setSink([this](const QString& line) { record(line); });
    // Registration uses map assignment, so a later add call replaces any verb or check of the same
    // name registered earlier.
    addVerbs();
    addSetupVerbs();
    addCheckVerbs();
    addListeningVerbs(*this);
    addFormVerbs(*this);
    addCommandVerbs(*this);
    addDictationVerbs(*this);
    addCorrectionVerbs(*this);
    addControlVerbs(*this);
    addReadingVerbs(*this);
    addPlayerVerbs(*this);
    addTypingVerbs(*this);
    addPropertyCheck(*this);
}

ScenarioRunner::~ScenarioRunner()
{
    // The explicit reset also runs before m_verbs and m_checks are destroyed.
    m_app.reset(); // the app's windows and timers go before the platform
}

void ScenarioRunner::record(const QString& line)
{
    // The program folder is a fresh temporary folder; scenarios name it PROGDIR.
    QString text = line;
    // Every occurrence of the temporary path is replaced, so expected lines stay the same from run
    // to run.
    text.replace(m_folder.path(), QStringLiteral("PROGDIR"));
    // The transcript only grows. runLine and the expect verbs rely on indices into it staying
    // valid.
    m_transcript << text;
    if (m_echo)
        std::fprintf(stdout, "  | %s\n", text.toUtf8().constData());
}

void ScenarioRunner::settle()
{
    // Runs the work posted on the manual clock, so the effects of a verb are in the transcript
    // before the next line looks at them.
    m_clock->runPosted();
}

bool ScenarioRunner::fail(const QString& reason)
{
    // Each failure overwrites the reason; runScript reads it only for the line that just failed.
    m_error = reason;
    return false;
}

bool ScenarioRunner::runFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // This failure has no line number, because no line has run yet.
        m_failure = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    return runScript(QString::fromUtf8(file.readAll()));
}

bool ScenarioRunner::runScript(const QString& text)
{
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!runLine(line)) {
            m_failure = QStringLiteral("line %1: %2: %3").arg(i + 1).arg(line.trimmed(), m_error);
            return false;
        }
    }
    return true;
}

bool ScenarioRunner::runLine(const QString& line)
{
    QString error;
    auto tokens = scenario::tokenize(line, &error);
    // A quoting error becomes the line's failure before any verb runs.
    if (!tokens)
        return fail(error);
    // Blank lines and comment-only lines succeed without doing anything.
    if (tokens->empty())
        return true;
    const QString verb = tokens->front().text;
    const Args args(tokens->begin() + 1, tokens->end());
    // "check" is tested before the verb map, so a verb registered under that name would never run.
    if (verb == QLatin1String("check"))
        return check(args);
    const auto it = m_verbs.find(verb);
    if (it == m_verbs.end())
        return fail(QStringLiteral("unknown verb"));
    // What the user does is an entry point from the event loop, as on the desktop: a failure inside Sayo is traced
    // ("error verb: ...") and Sayo goes on; the scenario fails on it, as on any handler failure the verb caused.
    const qsizetype before = m_transcript.size();
    bool ok = true;
    // A failure thrown inside the verb is traced rather than propagated, and ok then keeps its
    // initial true. The error line is what fails the scenario.
    runGuarded(&m_sim->platform.trace, "verb", [&] { ok = it->second(args); });
    // Posted work runs even when the verb failed.
    settle();
    // Only lines added by this verb and its posted work are scanned. When the verb itself returned
    // false, its own reason is kept.
    for (qsizetype i = before; ok && i < m_transcript.size(); ++i) {
        if (m_transcript[i].startsWith(QLatin1String("error ")))
            return fail(QStringLiteral("a handler of Sayo failed: ") + m_transcript[i]);
    }
    return ok;
}

bool ScenarioRunner::check(const Args& args)
{
    if (args.empty())
        return fail(QStringLiteral("check what?"));
    const auto it = m_checks.find(args.front().text);
    if (it == m_checks.end())
        return fail(QStringLiteral("unknown check"));
    // The check's name is dropped, so each check sees only its own arguments.
    return it->second(Args(args.begin() + 1, args.end()));
}

bool ScenarioRunner::startApp()
{
    // An App whose form1 is null has exited. It is replaced, so a scenario can exit and start
    // again.
    if (m_app && m_app->form1())
        return fail(QStringLiteral("Sayo is already running"));
    m_app.reset();
    m_sim->shell->releaseSingleInstance();
    // The same temporary folder serves as both program folders of AppPaths.
    m_app = std::make_unique<App>(
        m_sim->platform, AppPaths{m_folder.path(), m_folder.path(), QStringLiteral("sayo"), m_shippedDir});
    // Parts are wired before start, so they take part in startup.
    wireParts(*m_app);
    m_app->start();
    return true;
}

bool ScenarioRunner::startSecond()
{
    // The second App lives only for this verb and shares the running platform, so it meets the
    // first instance's state. The verb always succeeds; any fault shows only through transcript
    // lines, which runLine checks.
    App second(m_sim->platform, AppPaths{m_folder.path(), m_folder.path(), QStringLiteral("sayo"), m_shippedDir});
    wireParts(second);
    if (second.start())
        second.unloadMainForm(); // a second instance ran: its lines in the transcript show the fault
    return true;
}

void ScenarioRunner::addVerbs()
{
    m_verbs[QStringLiteral("start")] = [this](const Args&) { return startApp(); };
    m_verbs[QStringLiteral("start-second")] = [this](const Args&) { return startSecond(); };
    m_verbs[QStringLiteral("exit")] = [this](const Args&) {
        if (!m_app || !m_app->form1())
            return fail(QStringLiteral("Sayo is not running"));
        m_app->form1()->mnuExit_Click();
        return true;
    };
    m_verbs[QStringLiteral("advance")] = [this](const Args& a) {
        // Needs exactly one unquoted whole number, zero or more; "advance 250" moves the manual
        // clock by 250.
        const auto ms = a.size() == 1 ? scenario::number(a[0]) : std::nullopt;
        if (!ms || *ms < 0)
            return fail(QStringLiteral("advance MS"));
        m_clock->advance(*ms);
        return true;
    };
    m_verbs[QStringLiteral("hotkey")] = [this](const Args& a) {
        const auto key = a.size() == 1 ? parseHotKey(a[0].text) : std::nullopt;
        if (!key)
            return fail(QStringLiteral("hotkey CTRL+1|CTRL+2|CTRL+3|F12|ALT+F12"));
        m_sim->desktop->pressHotKey(key->first, key->second);
        return true;
    };
    m_verbs[QStringLiteral("sendkeys")] = [this](const Args& a) {
        if (a.size() != 1)
            return fail(QStringLiteral("sendkeys \"SEQ\""));
        // The quoted sequence is parsed and sent through the desktop's keys, with trace lines
        // going to the transcript.
        SendKeySequence(*m_sim->desktop->keys, m_sim->platform.trace, a[0].text);
        return true;
    };
    m_verbs[QStringLiteral("type")] = [this](const Args& a) {
        const auto id = a.size() == 2 ? scenario::number(a[0]) : std::nullopt;
        if (!id)
            return fail(QStringLiteral("type ID \"TEXT\""));
        // Focus moves only when the window is not already in the foreground, so typing into the
        // active window adds no focus change.
        if (m_sim->desktop->windows->foreground() != static_cast<WindowId>(*id))
            m_sim->desktop->focus(static_cast<WindowId>(*id));
        m_sim->desktop->userType(a[1].text);
        return true;
    };
    m_verbs[QStringLiteral("expect")] = [this](const Args& a) {
        if (a.size() != 1)
            return fail(QStringLiteral("expect \"LINE\""));
        // Lines must appear in the order they are expected. With transcript a, b, c, "expect b"
        // sets m_expectFrom to 2, and a following "expect a" fails.
        for (qsizetype i = m_expectFrom; i < m_transcript.size(); ++i) {
            if (m_transcript[i] == a[0].text) {
                m_expectFrom = i + 1;
                return true;
            }
        }
        // m_expectFrom counts the lines already consumed, which equals the one-based number of the
        // last matched line.
        return fail(QStringLiteral("no such transcript line after line %1 of the transcript").arg(m_expectFrom));
    };
    m_verbs[QStringLiteral("expect-no")] = [this](const Args& a) {
        if (a.size() != 1)
            return fail(QStringLiteral("expect-no \"PREFIX\""));
        // Matches by prefix from the current expect position without moving it. The reported line
        // number is one-based.
        for (qsizetype i = m_expectFrom; i < m_transcript.size(); ++i) {
            if (m_transcript[i].startsWith(a[0].text))
                return fail(QStringLiteral("transcript line %1 is \"%2\"").arg(i + 1).arg(m_transcript[i]));
        }
        return true;
    };
}

void ScenarioRunner::addSetupVerbs()
{
    m_verbs[QStringLiteral("setting")] = [this](const Args& a) {
        if (a.size() != 3)
            return fail(QStringLiteral("setting SECTION KEY \"VALUE\""));
        m_sim->settings->setValue(SettingsApp, a[0].text, a[1].text, a[2].text);
        return true;
    };
    m_verbs[QStringLiteral("file")] = [this](const Args& a) {
        // The content is written as UTF-8 and replaces any earlier file of that name.
        if (a.size() != 2 || !isPlainFileName(a[0].text))
            return fail(QStringLiteral("file NAME \"CONTENT\""));
        QFile f(m_folder.filePath(a[0].text));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(a[1].text.toUtf8()) < 0)
            return fail(QStringLiteral("cannot write %1").arg(a[0].text));
        return true;
    };
    m_verbs[QStringLiteral("drive")] = [this](const Args& a) {
        static const std::map<QString, DriveType> types{{QStringLiteral("removable"), DriveType::Removable},
            {QStringLiteral("fixed"), DriveType::Fixed}, {QStringLiteral("cdrom"), DriveType::CdRom}};
        // The type is looked up only when there are exactly two arguments. The letter is
        // uppercased, so "drive e cdrom" adds drive E.
        const auto type = a.size() == 2 ? types.find(a[1].text) : types.end();
        if (type == types.end() || a[0].text.size() != 1)
            return fail(QStringLiteral("drive LETTER removable|fixed|cdrom"));
        m_sim->desktop->addDrive(a[0].text[0].toUpper(), type->second);
        return true;
    };
    m_verbs[QStringLiteral("window")] = [this](const Args& a) {
        const auto id = a.size() >= 2 ? scenario::number(a[0]) : std::nullopt;
        if (!id || *id <= 0)
            return fail(QStringLiteral("window ID \"TITLE\" [options]"));
        SimDesktop::WindowSpec spec;
        spec.title = a[1].text;
        for (size_t i = 2; i < a.size(); ++i) {
            const QString& opt = a[i].text;
            // section takes everything after the first '=': "labels=Yes|No" gives "Yes|No", which
            // becomes two labels. Flag options such as editor ignore the value.
            const QString value = opt.section(u'=', 1);
            if (opt == QLatin1String("editor"))
                spec.editor = true;
            else if (opt == QLatin1String("hidden"))
                spec.visible = false;
            else if (opt == QLatin1String("tool"))
                spec.tool = true;
            else if (opt == QLatin1String("appwindow"))
                spec.appWindow = true;
            else if (opt == QLatin1String("minimized"))
                spec.minimized = true;
            else if (opt == QLatin1String("dialog"))
                spec.dialog = true;
            else if (opt.startsWith(QLatin1String("labels=")))
                spec.dialogTexts = value.split(u'|');
            else if (opt.startsWith(QLatin1String("class=")))
                spec.className = value;
            else if (opt.startsWith(QLatin1String("text=")))
                spec.text = value;
            else if (opt.startsWith(QLatin1String("owner=")))
                spec.owner = value.toULongLong();
            else if (opt.startsWith(QLatin1String("parent=")))
                spec.parent = value.toULongLong();
            else if (opt.startsWith(QLatin1String("thread=")))
                spec.thread = value.toLongLong();
            else
                return fail(QStringLiteral("unknown window option %1").arg(opt));
        }
        m_sim->desktop->addWindow(static_cast<WindowId>(*id), spec);
        return true;
    };
    m_verbs[QStringLiteral("focus")] = [this](const Args& a) {
        const auto id = a.size() == 1 ? scenario::number(a[0]) : std::nullopt;
        if (!id)
            return fail(QStringLiteral("focus ID"));
        m_sim->desktop->focus(static_cast<WindowId>(*id));
        return true;
    };
    m_verbs[QStringLiteral("clipboard")] = [this](const Args& a) {
        if (a.size() != 1)
            return fail(QStringLiteral("clipboard \"TEXT\""));
        m_sim->desktop->setUserClipboard(a[0].text);
        return true;
    };
    m_verbs[QStringLiteral("answer")] = [this](const Args& a) {
        const auto button = a.size() == 1 ? parseButton(a[0].text) : std::nullopt;
        if (!button)
            return fail(QStringLiteral("answer OK|Cancel|Yes|No"));
        m_sim->desktop->queueMessageBoxAnswer(*button);
        return true;
    };
    m_verbs[QStringLiteral("program")] = [this](const Args& a) {
        if (a.size() != 2 || (a[1].text != QLatin1String("ok") && a[1].text != QLatin1String("fail")))
            return fail(QStringLiteral("program NAME ok|fail"));
        m_sim->shell->setProgram(a[0].text, a[1].text == QLatin1String("ok"));
        return true;
    };
}

void ScenarioRunner::addCheckVerbs()
{
    // Both texts go through Trace::quote, so the message reads like a transcript line.
    auto expectEqual = [this](const QString& what, const QString& actual, const QString& wanted) {
        if (actual == wanted)
            return true;
        return fail(QStringLiteral("%1 is %2, not %3").arg(what, Trace::quote(actual), Trace::quote(wanted)));
    };
    // The window ID must be the first argument and the argument count must match exactly;
    // otherwise nullopt.
    auto windowArg = [](const Args& a, size_t count) -> std::optional<WindowId> {
        const auto id = a.size() == count ? scenario::number(a[0]) : std::nullopt;
        return id ? std::optional<WindowId>(static_cast<WindowId>(*id)) : std::nullopt;
    };
    m_checks[QStringLiteral("editor")] = [=, this](const Args& a) {
        const auto id = windowArg(a, 2);
        return id ? expectEqual(QStringLiteral("the editor text"), m_sim->desktop->editorText(*id), a[1].text)
                  : fail(QStringLiteral("check editor ID \"TEXT\""));
    };
    m_checks[QStringLiteral("caret")] = [=, this](const Args& a) {
        const auto id = windowArg(a, 2);
        // The caret is compared as text, so "05" does not match a caret at 5.
        return id ? expectEqual(QStringLiteral("the caret"), QString::number(m_sim->desktop->caret(*id)), a[1].text)
                  : fail(QStringLiteral("check caret ID N"));
    };
    m_checks[QStringLiteral("selection")] = [=, this](const Args& a) {
        const auto id = windowArg(a, 3);
        if (!id)
            return fail(QStringLiteral("check selection ID START LENGTH"));
        const QString actual = QStringLiteral("%1 %2")
                                   .arg(m_sim->desktop->selectionStart(*id))
                                   .arg(m_sim->desktop->selectionLength(*id));
        // START and LENGTH are joined with a space and compared as text: "check selection 7 3 4"
        // wants "3 4".
        return expectEqual(QStringLiteral("the selection"), actual, a[1].text + u' ' + a[2].text);
    };
    m_checks[QStringLiteral("title")] = [=, this](const Args& a) {
        const auto id = windowArg(a, 2);
        return id ? expectEqual(QStringLiteral("the title"), m_sim->desktop->windows->title(*id), a[1].text)
                  : fail(QStringLiteral("check title ID \"TEXT\""));
    };
    m_checks[QStringLiteral("clipboard")] = [=, this](const Args& a) {
        return a.size() == 1
            ? expectEqual(QStringLiteral("the clipboard"), m_sim->desktop->clipboard->clipboardText(), a[0].text)
            : fail(QStringLiteral("check clipboard \"TEXT\""));
    };
    m_checks[QStringLiteral("setting")] = [=, this](const Args& a) {
        if (a.size() != 3)
            return fail(QStringLiteral("check setting SECTION KEY \"VALUE\"|absent"));
        const auto value = m_sim->settings->value(SettingsApp, a[0].text, a[1].text);
        // Only an unquoted absent asks for absence. A quoted "absent" is compared as the value.
        if (!a[2].quoted && a[2].text == QLatin1String("absent"))
            return value ? fail(QStringLiteral("the setting is %1").arg(Trace::quote(*value))) : true;
        return value ? expectEqual(QStringLiteral("the setting"), *value, a[2].text)
                     : fail(QStringLiteral("the setting is absent"));
    };
    m_checks[QStringLiteral("file")] = [=, this](const Args& a) {
        if (a.size() != 2 || !isPlainFileName(a[0].text))
            return fail(QStringLiteral("check file NAME \"CONTENT\"|absent"));
        QFile f(m_folder.filePath(a[0].text));
        const bool exists = f.exists();
        // As with settings, only an unquoted absent asks for a missing file; a quoted "absent" is
        // file content.
        if (!a[1].quoted && a[1].text == QLatin1String("absent"))
            return exists ? fail(QStringLiteral("the file exists")) : true;
        if (!exists || !f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("the file is absent"));
        return expectEqual(QStringLiteral("the file"), QString::fromUtf8(f.readAll()), a[1].text);
    };
    m_checks[QStringLiteral("autostart")] = [=, this](const Args& a) {
        if (a.size() != 1 || (a[0].text != QLatin1String("present") && a[0].text != QLatin1String("absent")))
            return fail(QStringLiteral("check autostart present|absent"));
        // Only whether an entry under "sayo" exists is checked; its value is ignored.
        const bool present = m_sim->settings->startOnBoot(QStringLiteral("sayo")).has_value();
        if (present == (a[0].text == QLatin1String("present")))
            return true;
        return fail(present ? QStringLiteral("the autostart entry is present")
                            : QStringLiteral("the autostart entry is absent"));
    };
}

} // namespace sayo
