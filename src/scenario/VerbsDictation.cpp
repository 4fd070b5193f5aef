// Scenario verbs and checks of dictation into other applications: what the
// engine hears, the mixer, a target window that closes, and the session's state.
#include "ScenarioRunner.h"
#include "ScenarioVerbs.h"

#include "core/App.h"
#include "dictation/DictationSession.h"
#include "dictation/mDictation.h"
#include "platform/Trace.h"
#include "platform/VirtualKeys.h"
#include "platform/sim/MemoryMixer.h"
#include "platform/sim/ScriptedSpeechEngine.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimPlatform.h"

#include <map>
#include <optional>

namespace sayo {

namespace {

using Args = ScenarioRunner::Args;

std::optional<int> toSlot(const scenario::Token& t)
{
    const auto n = scenario::number(t);
    // A valid slot is an index into mixer::SlotTable, from 0 up to its size minus one; negative or
    // larger numbers give nullopt, which callers report with their usage text.
    if (!n || *n < 0 || *n >= static_cast<long>(mixer::SlotTable.size()))
        return std::nullopt;
    return static_cast<int>(*n);
}

// On a mismatch, a failure is recorded with both values quoted, in the form: the hypothesis is
// "a", not "b".
bool expectText(ScenarioRunner& r, const QString& what, const QString& actual, const QString& wanted)
{
    if (actual == wanted)
        return true;
    return r.fail(QStringLiteral("%1 is %2, not %3").arg(what, Trace::quote(actual), Trace::quote(wanted)));
}

bool hypothesis(ScenarioRunner& r, const Args& a)
{
    if (a.size() != 1)
        return r.fail(QStringLiteral("hypothesis \"TEXT\""));
    // A false result from the scripted engine is reported as no dictation listening.
    if (!r.sim().engine->hypothesis(a[0].text))
        return r.fail(QStringLiteral("no dictation is listening"));
    return true;
}

bool dictate(ScenarioRunner& r, const Args& a)
{
    // The verb takes one to five arguments: the recognised text plus at most four alternates, kept
    // in the order given. The alternates' quoted flag is not checked.
    if (a.empty() || a.size() > 5)
        return r.fail(QStringLiteral("dictate \"TEXT\" [\"ALT1\" \"ALT2\" \"ALT3\" \"ALT4\"]"));
    QStringList alternates;
    for (size_t i = 1; i < a.size(); ++i)
        alternates << a[i].text;
    if (!r.sim().engine->dictate(a[0].text, alternates))
        return r.fail(QStringLiteral("no dictation is listening"));
    return true;
}

bool setMixer(ScenarioRunner& r, const Args& a)
{
    const auto slot = a.size() == 2 ? toSlot(a[0]) : std::nullopt;
    const auto value = a.size() == 2 ? scenario::number(a[1]) : std::nullopt;
    if (!slot || !value)
        return r.fail(QStringLiteral("mixer SLOT VALUE (slot 0..13)"));
    // Only the slot is range-checked; the value is passed to the mixer as parsed.
    r.sim().mixer->setSlotValue(*slot, *value);
    return true;
}

bool closeWindow(ScenarioRunner& r, const Args& a)
{
    const auto id = a.size() == 1 ? scenario::number(a[0]) : std::nullopt;
    if (!id || *id <= 0)
        return r.fail(QStringLiteral("close-window ID"));
    // The id must be positive; the call itself is not checked for success, so the verb always
    // reports success.
    r.sim().desktop->removeWindow(static_cast<WindowId>(*id));
    return true;
}

bool refusePaste(ScenarioRunner& r, const Args& a)
{
    // Only the exact lowercase words "on" and "off" are accepted.
    if (a.size() != 1 || (a[0].text != QLatin1String("on") && a[0].text != QLatin1String("off")))
        return r.fail(QStringLiteral("refuse-paste on|off"));
    r.sim().desktop->setPasteRefused(a[0].text == QLatin1String("on"));
    return true;
}

bool holdModifier(ScenarioRunner& r, const Args& a)
{
    // The function-local map is built once, on the first call. The argument is lowercased before
    // lookup, so "Shift" and "SHIFT" both work; "alt" maps to vk::Menu.
    static const std::map<QString, int> Keys{
        {QStringLiteral("shift"), vk::Shift}, {QStringLiteral("ctrl"), vk::Control}, {QStringLiteral("alt"), vk::Menu}};
    const auto key = a.size() == 2 ? Keys.find(a[0].text.toLower()) : Keys.end();
    const auto ms = a.size() == 2 ? scenario::number(a[1]) : std::nullopt;
    if (key == Keys.end() || !ms || *ms < 0)
        return r.fail(QStringLiteral("hold-modifier shift|ctrl|alt MS"));
    r.sim().desktop->holdModifier(key->second, static_cast<int>(*ms));
    return true;
}

bool stealFocus(ScenarioRunner& r, const Args& a)
{
    // The wait count N defaults to 1 when omitted and must be at least 1; for example,
    // "steal-focus 4" calls stealFocusAtWait(4, 1).
    const auto id = !a.empty() && a.size() <= 2 ? scenario::number(a[0]) : std::nullopt;
    const auto waits = a.size() == 2 ? scenario::number(a[1]) : std::optional<qint64>(1);
    if (!id || *id <= 0 || !waits || *waits < 1)
        return r.fail(QStringLiteral("steal-focus ID [N]"));
    r.sim().desktop->stealFocusAtWait(static_cast<WindowId>(*id), static_cast<int>(*waits));
    return true;
}

bool checkGhost(ScenarioRunner& r, const Args& a)
{
    if (a.size() != 1)
        return r.fail(QStringLiteral("check ghost \"TEXT\""));
    // When Sayo is not running, the ghost counts as empty text, so checking for "" passes.
    const QString ghost = r.app() ? r.app()->dictation().ghost.text() : QString();
    return expectText(r, QStringLiteral("the ghost document"), ghost, a[0].text);
}

bool checkHypothesis(ScenarioRunner& r, const Args& a)
{
    if (a.size() != 1)
        return r.fail(QStringLiteral("check hypothesis \"TEXT\""));
    // As with the ghost, a missing app shows as empty text.
    const QString shown = r.app() ? mDictation::HypothesisText(*r.app()) : QString();
    return expectText(r, QStringLiteral("the hypothesis"), shown, a[0].text);
}

bool checkMixer(ScenarioRunner& r, const Args& a)
{
    // a[1] is read only when exactly two arguments were given, because slot stays empty otherwise.
    const auto slot = a.size() == 2 ? toSlot(a[0]) : std::nullopt;
    if (!slot)
        return r.fail(QStringLiteral("check mixer SLOT VALUE|absent"));
    const std::optional<long> value = r.sim().mixer->slotValue(*slot);
    // An unset slot is written as the word "absent", so a script expects that word instead of a
    // number.
    const QString actual = value ? QString::number(*value) : QStringLiteral("absent");
    return expectText(r, QStringLiteral("mixer slot %1").arg(*slot), actual, a[1].text);
}

} // namespace

void addDictationVerbs(ScenarioRunner& r)
{
    // Each verb and check captures the runner by reference, so the runner must outlive them.
    r.addVerb(QStringLiteral("hypothesis"), [&r](const Args& a) { return hypothesis(r, a); });
    r.addVerb(QStringLiteral("dictate"), [&r](const Args& a) { return dictate(r, a); });
    r.addVerb(QStringLiteral("mixer"), [&r](const Args& a) { return setMixer(r, a); });
    r.addVerb(QStringLiteral("close-window"), [&r](const Args& a) { return closeWindow(r, a); });
    r.addVerb(QStringLiteral("refuse-paste"), [&r](const Args& a) { return refusePaste(r, a); });
    r.addVerb(QStringLiteral("hold-modifier"), [&r](const Args& a) { return holdModifier(r, a); });
    r.addVerb(QStringLiteral("steal-focus"), [&r](const Args& a) { return stealFocus(r, a); });
    r.addCheck(QStringLiteral("ghost"), [&r](const Args& a) { return checkGhost(r, a); });
    r.addCheck(QStringLiteral("hypothesis"), [&r](const Args& a) { return checkHypothesis(r, a); });
    r.addCheck(QStringLiteral("mixer"), [&r](const Args& a) { return checkMixer(r, a); });
}

} // namespace sayo
